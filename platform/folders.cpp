// Folder look-ups of folders.h: XDG environment and user-dirs.dirs, and the
// private temporary folder.
#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unicode/unistr.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/input_file.h"

namespace qs::rt {
namespace {

constexpr const char* kProductFolder = "quillo7";

// An environment value that is set and non-empty.
std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to an empty string counts as unset, so callers go on to their next choice.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

bool IsAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

std::string WithoutTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// A relative XDG_CONFIG_HOME is passed over as if unset, and HOME is tried next; with neither
// absolute there is no configuration folder.
std::optional<std::string> ConfigHome() {
  if (auto x = Env("XDG_CONFIG_HOME"); x && IsAbsolute(*x)) return WithoutTrailingSlashes(*x);
  if (auto home = Env("HOME"); home && IsAbsolute(*home))
    return WithoutTrailingSlashes(*home) + "/.config";
  return std::nullopt;
}

// Guards user_dirs_warning, which one thread may read while another looks up the documents folder.
std::mutex user_dirs_mutex;
std::u16string user_dirs_warning;

void SetUserDirsWarning(std::u16string text) {
  std::lock_guard<std::mutex> lock(user_dirs_mutex);
  user_dirs_warning = std::move(text);
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a line
//   XDG_DOCUMENTS_DIR="$HOME/Documents"   or   XDG_DOCUMENTS_DIR="/abs/path"
// Other forms are ignored, as the XDG user-dirs format allows only these two.
// The file is read as a settings file is; one that is not such a file is
// skipped, and UserDirsWarning() says why.
std::optional<std::string> DocumentsFromUserDirs() {
  auto config = ConfigHome();
  if (!config) return std::nullopt;
  const std::u16string name = PathFromUtf8(*config + "/user-dirs.dirs");
  std::string bytes;
  std::u16string why;
  bool missing = false;
  if (!ReadSettingsFileBytes(name, bytes, why, &missing)) {
    // A missing file is normal and leaves no warning; any other reason is kept for
    // UserDirsWarning.
    if (!missing) SetUserDirsWarning(why + u"; it is not read");
    return std::nullopt;
  }
  std::istringstream in(bytes);
  const std::string key = "XDG_DOCUMENTS_DIR=";
  std::string line;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    // Blanks may precede the key but not follow it, since the "=" is part of the compared text.
    // Comment lines fail the same comparison.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
      value.pop_back();
    // The size test keeps a single quote character from being taken as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      auto home = Env("HOME");
      if (!home || !IsAbsolute(*home)) continue;
      // 5 is the length of "$HOME". With HOME "/home/u/", the value "$HOME/Docs" leaves "/Docs"
      // and becomes "/home/u/Docs".
      std::string rest = value.substr(5);
      if (!rest.empty() && rest[0] != '/') continue;  // "$HOMEX" is not $HOME
      value = WithoutTrailingSlashes(*home) + rest;
    } else if (!IsAbsolute(value)) {
      continue;
    }
    found = WithoutTrailingSlashes(value);  // the last entry wins, as in a shell
  }
  return found;
}

// Makes or checks one candidate temporary folder.
bool MakePrivateFolder(const std::string& path) {
  // mkdir both tests and creates in one call, so a folder made here is known to be new; only one
  // that already existed needs the checks below.
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link fails the directory test even when it leads
  // to a folder of this user.
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // 0077 covers the rights of group and others: mode 0755 leaves 0055 and is narrowed, while 0700
  // leaves 0 and needs no chmod.
  if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::string PathToUtf8(const std::u16string& path) {
  std::string out;
  // The constructor taking false only refers to the units of path, without copying them or needing
  // a terminating zero; path outlives this use.
  icu::UnicodeString(false, path.data(), static_cast<int32_t>(path.size())).toUTF8String(out);
  return out;
}

std::u16string PathFromUtf8(const std::string& path) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(path);
  // The length is passed because getBuffer does not promise a terminating zero.
  return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

std::optional<std::u16string> DocumentsFolder() {
  // Cleared first, so a warning from an earlier look-up does not outlast a look-up that never
  // reaches the file.
  SetUserDirsWarning(u"");
  if (auto x = Env("XDG_DOCUMENTS_DIR"); x && IsAbsolute(*x))
    return PathFromUtf8(WithoutTrailingSlashes(*x));
  if (auto d = DocumentsFromUserDirs()) return PathFromUtf8(*d);
  if (auto home = Env("HOME"); home && IsAbsolute(*home))
    return PathFromUtf8(WithoutTrailingSlashes(*home));
  return std::nullopt;
}

std::u16string UserDirsWarning() {
  std::lock_guard<std::mutex> lock(user_dirs_mutex);
  return user_dirs_warning;
}

std::optional<std::u16string> ConfigHomeFolder() {
  if (auto c = ConfigHome()) return PathFromUtf8(*c);
  return std::nullopt;
}

std::optional<std::u16string> SettingsFolder() {
  auto c = ConfigHome();
  if (!c) return std::nullopt;
  // A configuration folder of "/" is replaced by nothing, so the result does not begin with "//".
  return PathFromUtf8((*c == "/" ? std::string() : *c) + "/" + kProductFolder);
}

std::optional<std::u16string> PrivateTempFolder() {
  // The effective user id keeps users who share /tmp apart, and it is the same id
  // MakePrivateFolder compares with the owner.
  const std::string name = std::string(kProductFolder) + "-" + std::to_string(::geteuid());
  std::string bases[2];
  int count = 0;
  if (auto t = Env("TMPDIR"); t && IsAbsolute(*t)) bases[count++] = WithoutTrailingSlashes(*t);
  bases[count++] = "/tmp";
  // TMPDIR is tried before /tmp, and a candidate that is too long or cannot be used passes the
  // turn to the next.
  for (int i = 0; i < count; ++i) {
    std::string path = (bases[i] == "/" ? std::string() : bases[i]) + "/" + name;
    std::u16string wide = PathFromUtf8(path);
    // Measured in UTF-16 units and before anything is created, so a rejected path leaves no folder
    // behind.
    if (wide.size() > kMaxTempFolderLength) continue;
    if (MakePrivateFolder(path)) return wide;
  }
  return std::nullopt;
}

std::u16string ProgramPath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned count.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::u16string();
  return PathFromUtf8(std::string(buf, static_cast<size_t>(n)));
}

std::u16string WorkingFolder() {
  // getcwd with no buffer allocates one of the length needed.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return cwd ? PathFromUtf8(cwd.get()) : std::u16string();
}

const std::u16string& ProgramFolder() {
  // The static is set once, on the first call, and C++ makes that setup safe between threads;
  // later calls return the same string.
  static const std::u16string folder = [] {
    const std::u16string path = ProgramPath();
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos || slash == 0 ? std::u16string() : path.substr(0, slash);
  }();
  return folder;
}

bool MadeFolder(const std::u16string& folder, std::u16string* why) {
  const std::filesystem::path path(PathToUtf8(folder));
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  std::error_code is_ec;
  // The folder's presence decides, not the error code, so a folder that already existed or was
  // made by another process meanwhile counts as success.
  if (std::filesystem::is_directory(path, is_ec)) return true;
  if (why) *why = ec ? PathFromUtf8(ec.message()) : std::u16string();
  return false;
}

bool MadeFolderOf(const std::u16string& file_name, std::u16string* why) {
  const size_t slash = file_name.rfind(u'/');
  // For "/a/b.txt" the folder "/a" is made; "b.txt" and "/b.txt" need none.
  if (slash == std::u16string::npos || slash == 0) return true;
  return MadeFolder(file_name.substr(0, slash), why);
}

bool HasExtension(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind(u'.');
  // A dot in a folder part lies before start and does not count: "a.b/c" has no extension, and
  // neither have ".profile" and "name.", but "a/b.txt" has.
  return dot != std::u16string::npos && dot > start && dot + 1 < name.size();
}

}  // namespace qs::rt
