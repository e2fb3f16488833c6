// Choosing the texts; see texts.h.
#include "texts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include "library.h"
#include "output_names.h"
#include "stop.h"
#include "terminal.h"
#include "utf.h"

namespace corpus {

namespace {

// Relative folders of --exclude are taken from the current folder, as the
// PATHs are; a name without "/" is left out wherever it is.
std::string ExcludedFolders(const std::string& list) {
  std::string out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t stop = list.find_first_of(";,", start);
    if (stop == std::string::npos) stop = list.size();
    std::string item = list.substr(start, stop - start);
    if (item.find('/') != std::string::npos) item = AbsolutePath(item);
    if (!item.empty()) out += (out.empty() ? "" : ";") + item;
    start = stop + 1;
  }
  return out;
}

// 0 when the file opens for reading, else the system's error (a FIFO or a
// terminal is not waited on, nor made the controlling one).
int OpenError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// Why a name found in a folder is not read as a text (it is no regular file).
std::string WhyNotAText(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return "not a regular file";
  const int error = errno;
  if ((error == ENOENT || error == ELOOP) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return "a symbolic link that leads nowhere";
  return Lowered(std::strerror(error));
}

// A text found in a folder that this run would overwrite is a usage error.
// The texts found in folders that cannot be read, and the names matching the
// masks that are no regular file (`left_out`), are left out, each named on
// stderr, and counted (the count is returned). Texts named on the command
// line were checked before.
int64_t SiftTextsOfFolders(const Options& o, const std::vector<std::string>& left_out) {
  std::vector<FileId> named;
  for (const std::string& path : o.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) named.push_back({st.st_dev, st.st_ino});
  }
  const WrittenFiles written(o);
  std::vector<std::u16string> kept;
  int64_t unreadable = 0;
  const int32_t n = api.files_count();
  for (int32_t i = 0; i < n; ++i) {
    const char16_t* text = api.file_to_process(i);
    if (text == nullptr) break;
    kept.emplace_back(text);
    const std::string name = ToUtf8(text);
    const std::optional<FileId> id = IdOf(name);
    if (id && std::find(named.begin(), named.end(), *id) != named.end()) continue;
    if (const Output* out = written.OutputThatIs(name)) RefuseOutputThatIsText(*out, name, true);
    const int error = OpenError(name);
    if (error == 0) continue;
    Say("warning: " + name + ": " + Lowered(std::strerror(error)) + "; left out");
    ++unreadable;
    kept.pop_back();
  }
  for (const std::string& name : left_out) Say("warning: " + name + ": " + WhyNotAText(name) + "; left out");
  if (unreadable > 0) {
    // The texts are chosen again without them, in their order.
    api.free_files();
    for (const std::u16string& text : kept) api.add_file(text.c_str());
  }
  unreadable += static_cast<int64_t>(left_out.size());
  if (unreadable > 0)
    Say(Grouped(unreadable) + " of " + Counted(n + static_cast<int64_t>(left_out.size()), "text", "texts") +
        " could not be read and " + (unreadable == 1 ? "was" : "were") + " left out");
  return unreadable;
}

}  // namespace

std::string WhyUnreadable(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return std::strerror(errno);
    ::closedir(d);
    return "";
  }
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const int error = OpenError(path);
  return error == 0 ? "" : std::strerror(error);
}

void ChooseTexts(const Options& o) {
  const std::string excluded = ExcludedFolders(o.exclude);
  std::vector<std::string> left_out;
  bool said_why = false;  // a PATH that gave no text was named with the reason
  for (const std::string& path : o.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Die(path, Lowered(std::strerror(errno)));
    if (const std::string why = WhyUnreadable(path, st); !why.empty()) Die(path, Lowered(why));
    const int32_t before = api.files_count();
    if (S_ISDIR(st.st_mode)) {
      api.add_all(Wide(path + "/" + o.masks).c_str(), Wide(excluded).c_str(), o.recursive ? -1 : 0);
      SayWarnings();
      const int32_t skipped = api.files_left_out ? api.files_left_out() : 0;
      for (int32_t i = 0; i < skipped; ++i) left_out.push_back(ToUtf8(api.file_left_out(i)));
      if (api.files_count() == before && skipped == 0) {
        // Commas make one mask with commas in it.
        const bool commas = o.masks.find(',') != std::string::npos && o.masks.find(';') == std::string::npos;
        Say(path + ": no file matches the masks \"" + o.masks + "\"" + (o.recursive ? " here or below" : "") +
            (commas ? " (--mask; masks are separated by \";\")" : " (--mask)"));
        said_why = true;
      }
    } else if (!api.add_file(Wide(path).c_str())) {
      Say(path + ": " + LastFailure());
      said_why = true;
    } else {
      SayWarnings();
    }
  }
  if (SiftTextsOfFolders(o, left_out) > 0) said_why = true;
  if (api.files_count() > 0) return;
  // Each PATH was named with its reason: that is the failure, said once.
  ExitIfStopped();
  if (said_why) std::exit(1);
  Die("texts", "no texts");
}

}  // namespace corpus
