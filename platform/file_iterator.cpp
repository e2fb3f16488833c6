// Folder walker; see file_iterator.h.
#include "platform/file_iterator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/folders.h"
#include "platform/trimmed.h"

namespace qs::rt {
namespace {

std::string U8(std::u16string_view s) { return PathToUtf8(std::u16string(s)); }
std::u16string U16(std::string_view s) { return PathFromUtf8(std::string(s)); }

// 32 is the distance from an ASCII capital to its small letter; other letters, accented ones
// included, are compared as they are.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Iterative wildcard match with one back-track point ("*"), linear in practice.
bool Wild(std::u16string_view s, std::u16string_view p) {
  // star is the place of the last "*" met in the mask, and mark is where the name text after that
  // "*" is currently assumed to begin. For name "abab" and mask "*ab", the first "ab" matches but
  // uses up the mask at si 2, so mark moves to 1, where "b" fails, then to 2, where the second
  // "ab" ends both strings.
  size_t si = 0, pi = 0, star = std::u16string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == u'?' || Fold(p[pi]) == Fold(s[si]))) {
      ++si;
      ++pi;
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = si;
    } else if (star != std::u16string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}

// A lone "/" is kept, since stripping it would turn the root folder into an empty path.
std::u16string WithoutTrailingSlash(std::u16string s) {
  while (s.size() > 1 && (s.back() == u'/' || s.back() == u'\\')) s.pop_back();
  return s;
}

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  // The root folder keeps its "/", so adding another would give "//name".
  if (!folder.empty() && folder.back() == u'/') return folder + name;
  return folder + u"/" + name;
}

}  // namespace

double UnixTimeToDateTime(int64_t seconds, int64_t nanoseconds) {
  // 25569 is the number of days from 1899-12-30 to 1970-01-01, and 86400 the seconds in a day:
  // 129600 seconds give 25569 + 1.5 = 25570.5.
  return 25569.0 + (static_cast<double>(seconds) + static_cast<double>(nanoseconds) * 1e-9) / 86400.0;
}

// Tries the mask as written first, then once more without a final ".*" for names that hold no dot:
// "readme" fails "read*.*" but passes as "read*". An empty mask lets every name through.
bool MatchesFileMask(std::u16string_view name, std::u16string_view mask) {
  if (mask.empty() || mask == u"*.*" || mask == u"*") return true;
  if (Wild(name, mask)) return true;
  // "x.*" also matches "x" (a name without extension), as on the suite's
  // original platform.
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*" && name.find(u'.') == std::u16string_view::npos)
    return Wild(name, mask.substr(0, mask.size() - 2));
  return false;
}

bool FileDetails(const std::u16string& path, FoundFile* out) {
  struct stat st {};
  // stat follows links, so a link to a regular file gives the details of its target. On failure
  // out is left untouched.
  if (::stat(U8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size_t slash = path.find_last_of(u"/\\");
  out->name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  out->size = static_cast<int64_t>(st.st_size);
  out->modified = static_cast<int64_t>(st.st_mtim.tv_sec);
  out->date_time = UnixTimeToDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

bool FolderExists(const std::u16string& path) {
  struct stat st {};
  return ::stat(U8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Lists one folder: regular files (and links to them), real subfolders and,
// when `others` is given, the names that are neither (links to folders aside).
void ReadFolder(const std::u16string& folder, std::u16string_view mask, std::vector<FoundFile>* files,
                std::vector<std::u16string>* subfolders, std::vector<std::u16string>* others = nullptr) {
  // A folder that cannot be opened leaves the output lists as they were, so callers see an empty
  // result and not an error.
  int dfd = ::open(U8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  // After fdopendir succeeds the stream owns dfd and closedir closes it; only when fdopendir fails
  // must dfd be closed by hand.
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return;
  }
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st {};
    // The name is looked up relative to dfd without following links, so a link to a folder is not
    // taken for a real subfolder. An entry that vanished since it was read is skipped.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (subfolders) subfolders->push_back(U16(n));
      continue;
    }
    if (!files) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link to a regular file counts as that file; a link to a folder is
      // neither listed nor followed.
      if (::fstatat(dfd, e->d_name, &st, 0) != 0) {
        // The link's target cannot be reached, so the name is reported apart instead of being
        // dropped silently.
        if (others && MatchesFileMask(U16(n), mask)) others->push_back(U16(n));
        continue;
      }
      if (S_ISDIR(st.st_mode)) continue;
    }
    if (!S_ISREG(st.st_mode)) {
      if (others && MatchesFileMask(U16(n), mask)) others->push_back(U16(n));
      continue;
    }
    std::u16string name = U16(n);
    if (!MatchesFileMask(name, mask)) continue;
    FoundFile f;
    f.name = std::move(name);
    f.size = static_cast<int64_t>(st.st_size);
    f.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    f.date_time = UnixTimeToDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    files->push_back(std::move(f));
  }
  ::closedir(d);
  // readdir promises no order; sorting by code unit makes repeated walks give the same sequence.
  if (files)
    std::sort(files->begin(), files->end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  if (subfolders) std::sort(subfolders->begin(), subfolders->end());
  if (others) std::sort(others->begin(), others->end());
}

}  // namespace

std::vector<FoundFile> ListFolderFiles(const std::u16string& folder, std::u16string_view mask) {
  std::vector<FoundFile> files;
  ReadFolder(folder, mask, &files, nullptr);
  return files;
}

std::vector<std::u16string> ListSubfolders(const std::u16string& folder) {
  std::vector<std::u16string> subs;
  ReadFolder(folder, u"*", nullptr, &subs);
  return subs;
}

void FileIterator::SetFolder(std::u16string folder) { folder_ = WithoutTrailingSlash(std::move(folder)); }

// Replaces both earlier lists. The trailing slash goes before the test for "/", so "/data/old/;
// tmp/" gives the whole path "/data/old" and the plain name "tmp".
void FileIterator::SetExcludedDirs(std::u16string_view list) {
  excluded_paths_.clear();
  excluded_names_.clear();
  size_t start = 0;
  // Using <= lets the part after a final delimiter be handled too; it comes out empty and is
  // ignored. The loop ends because stop + 1 then passes the size.
  while (start <= list.size()) {
    size_t stop = list.find_first_of(u";,\r\n", start);
    if (stop == std::u16string_view::npos) stop = list.size();
    std::u16string item = WithoutTrailingSlash(std::u16string(TrimmedBlanks(list.substr(start, stop - start))));
    if (!item.empty()) {
      if (item.find(u'/') != std::u16string::npos)
        excluded_paths_.push_back(item);
      else
        excluded_names_.push_back(item);
    }
    start = stop + 1;
  }
}

// Compares exactly, with case, unlike the file masks: first the whole path, then the last part
// alone. With "tmp" excluded, "/a/tmp" is left out but "/a/tmp2" and "/a/Tmp" are not.
bool FileIterator::IsExcluded(const std::u16string& folder) const {
  std::u16string f = WithoutTrailingSlash(folder);
  for (const auto& p : excluded_paths_)
    if (p == f) return true;
  size_t slash = f.rfind(u'/');
  std::u16string_view name = slash == std::u16string::npos ? std::u16string_view(f)
                                                           : std::u16string_view(f).substr(slash + 1);
  for (const auto& n : excluded_names_)
    if (n == name) return true;
  return false;
}

// Visits the folder itself, then calls itself for each subfolder in sorted order. A false return
// means the visitor stopped, and each level passes it up so that no further folder is read.
bool FileIterator::WalkFolder(const std::u16string& folder,
                              const std::function<bool(const FolderFiles&)>& visit, bool* stopped) const {
  FolderFiles here;
  here.folder = folder;
  std::vector<std::u16string> subs;
  std::vector<FoundFile> all;
  std::vector<std::u16string> others;
  // Reads with "*" and applies the masks afterwards, so the folder is read once however many masks
  // there are. A null subfolder list keeps the walk to this one folder.
  ReadFolder(folder, u"*", &all, subfolders_ ? &subs : nullptr, &others);
  // Several masks separated by ";": a file matching any of them is listed once.
  size_t start = 0;
  std::vector<std::u16string> masks;
  while (start <= mask_.size()) {
    size_t stop = mask_.find(u';', start);
    if (stop == std::u16string::npos) stop = mask_.size();
    std::u16string m = std::u16string(TrimmedBlanks(std::u16string_view(mask_).substr(start, stop - start)));
    if (!m.empty()) masks.push_back(std::move(m));
    start = stop + 1;
  }
  // A mask of only blanks and ";" selects every file, just as "*" does.
  if (masks.empty()) masks.push_back(u"*");
  const auto matches = [&masks](const std::u16string& name) {
    return std::any_of(masks.begin(), masks.end(),
                       [&name](const std::u16string& m) { return MatchesFileMask(name, m); });
  };
  for (auto& f : all)
    if (matches(f.name)) here.files.push_back(std::move(f));
  for (auto& name : others)
    if (matches(name)) here.left_out.push_back(std::move(name));
  if (!visit(here)) {
    *stopped = true;
    return false;
  }
  for (const auto& s : subs) {
    std::u16string sub = Join(folder, s);
    // Tested before the descent, so nothing below an excluded folder is read. The start folder
    // itself is not tested.
    if (IsExcluded(sub)) continue;
    if (!WalkFolder(sub, visit, stopped)) return false;
  }
  return true;
}

bool FileIterator::Walk(const std::function<bool(const FolderFiles&)>& visit) const {
  // Only a missing start folder gives false; a walk that the visitor stops early still returns
  // true.
  if (!FolderExists(folder_)) return false;
  bool stopped = false;
  WalkFolder(folder_, visit, &stopped);
  return true;
}

bool FileIterator::IterateFindingFiles() {
  // Cleared before the walk, so results of an earlier run do not survive even when the start
  // folder is missing.
  results_.clear();
  return Walk([this](const FolderFiles& ff) {
    // The walk also visits folders without matches; those are dropped here.
    if (!ff.files.empty() || !ff.left_out.empty()) results_.push_back(ff);
    return true;
  });
}

// Works on the results kept by IterateFindingFiles, so it gives nothing before that has run. Names
// in left_out are not included.
std::vector<std::u16string> FileIterator::AllFileNames() const {
  std::vector<std::u16string> names;
  for (const auto& ff : results_)
    for (const auto& f : ff.files) names.push_back(Join(ff.folder, f.name));
  return names;
}

}  // namespace qs::rt
