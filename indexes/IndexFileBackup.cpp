#include "indexes/IndexFileBackup.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/output_lock.h"
#include "platform/process_state.h"

namespace qs {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Fail(const std::u16string& text) {
  rt::Fail(text);
  return false;
}

constexpr const char* kExtensions[] = {".tokens", ".types", ".stats", ".markup"};
constexpr size_t kParts = 4;
constexpr std::string_view kMark = "~index-build.";
constexpr std::string_view kSwap = ".swap";
constexpr std::string_view kOld = ".old";
// The marker while it is written (renamed to ".swap" when whole).
constexpr std::string_view kSwapBeingWritten = ".swap.new";
// The first line of a swap marker; the extensions of the built files follow, one a line.
constexpr std::string_view kMarkerHead = "index swap 1\n";
// The index name's bytes kept in the build names (with a hash of the whole name).
constexpr size_t kStemBytesKept = 200;

std::string Extension(size_t k) { return kExtensions[k] + 1; }

// The index `name` as a path without its extension, split into the part up
// to and with the last "/" and the stem after it.
struct IndexPath {
  std::string lead;  // "" or "DIR/"
  std::string stem;
  std::string Folder() const { return lead.empty() ? std::string(".") : lead; }
  std::string Base() const { return lead + stem; }
  std::string Old(size_t k) const { return Base() + kExtensions[k]; }
};

IndexPath PathOf(const std::u16string& name) {
  const std::string tokens = rt::PathToUtf8(IndexFileNames(name).front());
  const std::string base = tokens.substr(0, tokens.size() - std::string_view(".tokens").size());
  const size_t slash = base.rfind('/');
  IndexPath p;
  p.lead = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  p.stem = slash == std::string::npos ? base : base.substr(slash + 1);
  return p;
}

// "STEM-cut~index-build.HASH." : what every build name of the index starts with.
std::string BuildPrefix(const std::string& stem) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : stem) h = (h ^ c) * 16777619u;
  size_t keep = std::min(stem.size(), kStemBytesKept);
  // Not in the middle of a UTF-8 sequence.
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return stem.substr(0, keep) + std::string(kMark) + hex + ".";
}

// A file of a build of the index, found in its folder.
struct BuildFile {
  std::string path;
  std::string suffix;  // ".tokens", ".swap", ".old.types", ...
};

bool KnownSuffix(std::string_view s) {
  if (s == kSwap || s == kSwapBeingWritten) return true;
  if (s.substr(0, kOld.size()) == kOld) s.remove_prefix(kOld.size());
  for (const char* ext : kExtensions)
    if (s == ext) return true;
  return false;
}

// Whether the run with this process id is gone (or is this process, whose
// builds of the index end before another starts: the caller holds its lock).
bool OwnerGone(long pid) {
  if (pid == static_cast<long>(::getpid())) return true;
  if (pid <= 0 || pid > INT_MAX) return true;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Parses "DIGITS<suffix>" after a build prefix; the process id, or -1.
long ParseOwner(std::string_view rest, std::string* suffix) {
  size_t n = 0;
  while (n < rest.size() && n < 10 && rest[n] >= '0' && rest[n] <= '9') ++n;
  if (n == 0 || rest[0] == '0') return -1;
  const std::string_view s = rest.substr(n);
  if (!KnownSuffix(s)) return -1;
  *suffix = std::string(s);
  return std::stol(std::string(rest.substr(0, n)));
}

// The regular files of the index's builds in its folder, by owner.
std::map<long, std::vector<BuildFile>> BuildFilesOf(const IndexPath& p) {
  std::map<long, std::vector<BuildFile>> found;
  const std::string prefix = BuildPrefix(p.stem);
  DIR* d = ::opendir(p.Folder().c_str());
  if (!d) return found;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::string suffix;
    const long pid = ParseOwner(entry.substr(prefix.size()), &suffix);
    if (pid < 0) continue;
    const std::string path = p.lead + std::string(entry);
    if (!IsRegular(path)) continue;
    found[pid].push_back(BuildFile{path, suffix});
  }
  ::closedir(d);
  return found;
}

std::string ReadSmallFile(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[256];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    bytes.assign(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// The extensions a marker lists (a bit each), or -1 when it is not a marker.
int ListedParts(const std::string& marker_text, bool with_head) {
  std::string_view rest(marker_text);
  if (with_head) {
    if (rest.substr(0, kMarkerHead.size()) != kMarkerHead) return -1;
    rest.remove_prefix(kMarkerHead.size());
  }
  int bits = 0;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return -1;
    const std::string_view line = rest.substr(0, nl);
    bool known = false;
    for (size_t k = 0; k < kParts; ++k)
      if (line == Extension(k)) bits |= 1 << k, known = true;
    if (!known) return -1;
    rest.remove_prefix(nl + 1);
  }
  return bits;
}

// Finishes a swap whose marker listed `parts` (bit k: the new index has that
// file): the built files still there go in place, the old files the new index
// has none of go.
void FinishSwap(const IndexPath& p, const std::string& built_base, int parts) {
  for (size_t k = 0; k < kParts; ++k) {
    const std::string from = built_base + kExtensions[k];
    if ((parts >> k) & 1) {
      if (IsRegular(from)) std::rename(from.c_str(), p.Old(k).c_str());
    } else if (IsRegular(p.Old(k))) {
      ::unlink(p.Old(k).c_str());
    }
  }
}

// The swap markers an earlier release left of the index whose run is gone:
// "STEM~building.PID.swap", each listing the built files (that release had
// set the old files aside as "STEM.EXT.bak").
std::vector<std::string> EarlierReleaseMarkers(const IndexPath& p) {
  const std::string prefix = p.stem + "~building.";
  std::vector<std::string> markers;
  DIR* d = ::opendir(p.Folder().c_str());
  if (!d) return markers;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry.size() <= prefix.size() + kSwap.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::string suffix;
    const long pid = ParseOwner(entry.substr(prefix.size()), &suffix);
    const std::string path = p.lead + std::string(entry);
    if (pid >= 0 && suffix == kSwap && IsRegular(path) && OwnerGone(pid)) markers.push_back(path);
  }
  ::closedir(d);
  return markers;
}

void FinishEarlierReleaseSwap(const IndexPath& p) {
  for (const std::string& marker : EarlierReleaseMarkers(p)) {
    const int parts = ListedParts(ReadSmallFile(marker), false);
    if (parts < 0) continue;
    const std::string built_base = marker.substr(0, marker.size() - kSwap.size());
    FinishSwap(p, built_base, parts);
    for (size_t k = 0; k < kParts; ++k) {
      if (IsRegular(p.Old(k) + ".bak")) ::unlink((p.Old(k) + ".bak").c_str());
      if (IsRegular(built_base + kExtensions[k])) ::unlink((built_base + kExtensions[k]).c_str());
    }
    ::unlink(marker.c_str());
    rt::AddToLogFile(u"finished putting the index " + rt::PathFromUtf8(p.Base()) +
                     u" in place (a run was stopped while it did so)");
  }
}

// The marker of a swap of the index by a run that is gone, if any.
bool DeadSwapMarker(const IndexPath& p) {
  for (const auto& [pid, files] : BuildFilesOf(p))
    for (const BuildFile& f : files)
      if (f.suffix == kSwap && OwnerGone(pid)) return true;
  return !EarlierReleaseMarkers(p).empty();
}

}  // namespace

std::vector<std::u16string> IndexFileNames(const std::u16string& name) {
  std::u16string base = name;
  const size_t slash = base.rfind(u'/');
  const size_t dot = base.rfind(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) base.resize(dot);
  return {base + u".tokens", base + u".types", base + u".stats", base + u".markup"};
}

std::u16string IndexNameProblem(const std::u16string& name) {
  const IndexPath p = PathOf(name);
  if (p.stem.empty())
    return name +
           u" has no base name: its files would be hidden files named only by an extension "
           u"(\".tokens\"); give a name such as \"index\"";
  const size_t longest = p.stem.size() + std::string_view(".markup").size();
  if (longest > NAME_MAX)
    return name + u" is too long: its files would have names of " + rt::Utf8ToUtf16(std::to_string(longest)) +
           u" bytes, and the system allows " + rt::Utf8ToUtf16(std::to_string(NAME_MAX));
  return {};
}

bool TryToBackupIndexFiles(const std::u16string& name) {
  for (const std::u16string& f : IndexFileNames(name)) {
    const std::string path = rt::PathToUtf8(f);
    if (!Exists(path)) continue;
    // rename() replaces an older backup of the same name.
    if (std::rename(path.c_str(), (path + ".bak").c_str()) != 0)
      return Fail(u"could not rename " + f + u" to " + f + u".bak");
  }
  return true;
}

std::u16string IndexBuildName(const std::u16string& name) {
  const IndexPath p = PathOf(name);
  return rt::PathFromUtf8(p.lead + BuildPrefix(p.stem) + std::to_string(::getpid()) + ".tokens");
}

bool PutIndexFilesInPlace(const std::u16string& built, const std::u16string& name, int stop_after) {
  const IndexPath p = PathOf(name);
  const std::string built_tokens = rt::PathToUtf8(built);
  const std::string built_base = rt::WithoutExtension(built_tokens);
  std::vector<std::string> olds, news, keeps;
  for (size_t k = 0; k < kParts; ++k) {
    olds.push_back(p.Old(k));
    news.push_back(built_base + kExtensions[k]);
    keeps.push_back(built_base + std::string(kOld) + kExtensions[k]);
  }
  for (const std::string& old : olds) {
    struct stat st {};
    if (::stat(old.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return Fail(rt::PathFromUtf8(old) + u" is not a regular file; it is not replaced");
  }
  int steps = 0;
  const auto stop_here = [&] { return stop_after >= 0 && steps++ >= stop_after; };
  // The marker names the built files that exist: a later run finishes the
  // swap from it.
  std::string listed(kMarkerHead);
  for (size_t k = 0; k < kParts; ++k)
    if (Exists(news[k])) listed += Extension(k) + "\n";
  const std::string marker = built_base + std::string(kSwap);
  if (stop_here()) return true;
  // Written whole under a name of the build's own, then renamed: a kill
  // leaves a whole marker or none (and a file the next build removes).
  const std::string being_written = built_base + std::string(kSwapBeingWritten);
  bool written = false;
  const int fd = ::open(being_written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    written = ::write(fd, listed.data(), listed.size()) == static_cast<ssize_t>(listed.size()) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    written = written && std::rename(being_written.c_str(), marker.c_str()) == 0;
  }
  if (!written) {
    const std::u16string reason = rt::Utf8ToUtf16(std::strerror(errno));
    ::unlink(being_written.c_str());
    return Fail(u"could not write " + rt::PathFromUtf8(marker) + u": " + reason);
  }
  std::vector<size_t> kept, moved;
  std::vector<bool> linked(kParts, false);
  const auto undo = [&] {
    for (size_t k : moved) std::rename(olds[k].c_str(), news[k].c_str());
    for (size_t k : kept) {
      const bool was_moved = std::find(moved.begin(), moved.end(), k) != moved.end();
      if (linked[k] && !was_moved)
        ::unlink(keeps[k].c_str());
      else
        std::rename(keeps[k].c_str(), olds[k].c_str());
    }
    ::unlink(marker.c_str());
  };
  const auto failed = [&](const std::string& from, const std::string& to) {
    const std::u16string reason = rt::Utf8ToUtf16(std::strerror(errno));
    undo();
    return Fail(u"could not rename " + rt::PathFromUtf8(from) + u" to " + rt::PathFromUtf8(to) + u": " + reason);
  };
  // The old files keep a second name until the new index stands; a link
  // leaves them where readers look for them.
  for (size_t k = 0; k < kParts; ++k) {
    if (!Exists(olds[k])) continue;
    if (stop_here()) return true;
    ::unlink(keeps[k].c_str());
    if (::link(olds[k].c_str(), keeps[k].c_str()) == 0) {
      linked[k] = true;
    } else if (std::rename(olds[k].c_str(), keeps[k].c_str()) != 0) {
      return failed(olds[k], keeps[k]);
    }
    kept.push_back(k);
  }
  for (size_t k = 0; k < kParts; ++k) {
    if (!Exists(news[k])) continue;
    if (stop_here()) return true;
    if (std::rename(news[k].c_str(), olds[k].c_str()) != 0) return failed(news[k], olds[k]);
    moved.push_back(k);
  }
  // Old files the new index has no counterpart of.
  for (size_t k : kept) {
    if (std::find(moved.begin(), moved.end(), k) != moved.end() || !linked[k]) continue;
    if (stop_here()) return true;
    ::unlink(olds[k].c_str());
  }
  // The new index is in place: the old one is not kept.
  if (stop_here()) return true;
  ::unlink(marker.c_str());
  for (size_t k : kept) {
    if (stop_here()) return true;
    ::unlink(keeps[k].c_str());
  }
  return true;
}

void FinishInterruptedIndexSwap(const std::u16string& name) {
  const IndexPath p = PathOf(name);
  FinishEarlierReleaseSwap(p);
  const std::string prefix = p.lead + BuildPrefix(p.stem);
  for (const auto& [pid, files] : BuildFilesOf(p)) {
    if (!OwnerGone(pid)) continue;
    const std::string built_base = prefix + std::to_string(pid);
    for (const BuildFile& f : files) {
      if (f.suffix != kSwap) continue;
      // A swap was under way: its built files are whole, so it is finished.
      const int parts = ListedParts(ReadSmallFile(f.path), true);
      if (parts < 0) continue;
      FinishSwap(p, built_base, parts);
      rt::AddToLogFile(u"finished putting the index " + name + u" in place (a run was stopped while it did so)");
    }
    // The marker last: a kill here leaves it for the next run.
    for (const BuildFile& f : files)
      if (f.suffix != kSwap) ::unlink(f.path.c_str());
    for (const BuildFile& f : files)
      if (f.suffix == kSwap) ::unlink(f.path.c_str());
  }
}

void FinishInterruptedIndexSwapIfFree(const std::u16string& name) {
  const IndexPath p = PathOf(name);
  if (!DeadSwapMarker(p)) return;
  bool busy = false;
  std::string why;
  std::unique_ptr<rt::OutputLock> lock = rt::OutputLock::TryTake(p.Base(), &busy, &why);
  if (lock) FinishInterruptedIndexSwap(name);
}

bool IndexSwapUnderWay(const std::u16string& name) {
  for (const auto& [pid, files] : BuildFilesOf(PathOf(name)))
    for (const BuildFile& f : files)
      if (f.suffix == kSwap && !OwnerGone(pid)) return true;
  return false;
}

void RemoveDeadIndexBuilds(const std::u16string& name) { FinishInterruptedIndexSwap(name); }

void RemoveIndexFiles(const std::u16string& name) {
  for (const std::u16string& f : IndexFileNames(name)) {
    std::error_code ec;
    std::filesystem::remove(rt::PathToUtf8(f), ec);
  }
}

bool TryToDeleteIndexFiles(const std::u16string& name) {
  bool ok = true;
  for (const std::u16string& f : IndexFileNames(name)) {
    const std::string path = rt::PathToUtf8(f);
    std::error_code ec;
    if (Exists(path) && !std::filesystem::remove(path, ec)) ok = Fail(u"could not delete " + f);
  }
  return ok;
}

}  // namespace qs
