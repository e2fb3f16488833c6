#include "platform/user_filter_library.h"

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/encodings.h"
#include "platform/log_writer.h"

namespace qs::rt {

namespace {

struct Bound {
  UserFilterRecord record;
  std::u16string path;
};

Bound& B() {
  static Bound b;
  return b;
}

void Log(const std::string& text) { AddToLogFile(Utf8ToUtf16(text)); }

}  // namespace

const UserFilterRecord& UserFilter() { return B().record; }

std::string CheckUserLibraryFile(const std::string& path, int* fd) {
  if (fd != nullptr) *fd = -1;
  if (path.empty() || path[0] != '/') return "not an absolute path";
  if (path.find('\0') != std::string::npos) return "not a file name";
  const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (f < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  struct stat st {};
  std::string why;
  if (::fstat(f, &st) != 0) {
    why = std::string("cannot be examined: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    why = "owned by another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = "writable by group or others";
  }
  if (!why.empty() || fd == nullptr) {
    ::close(f);
    return why;
  }
  *fd = f;
  return {};
}

bool FindLibraryFunction(const std::u16string& path, const char* name) {
  Bound& b = B();
  if (b.record.handle != nullptr) {
    if (b.path == path && b.record.function != nullptr) return true;  // bound for this run
    CloseLibraryFunction();
  }
  const std::string p = Utf16ToUtf8(path);
  int fd = -1;
  const std::string why = CheckUserLibraryFile(p, &fd);
  if (!why.empty()) {
    Log("User filter library refused (" + why + "): " + p);
    return false;
  }
  // Load the descriptor that was checked, so that the file cannot be swapped
  // between the check and the load. Without /proc the path is loaded when it
  // still names the same file.
  void* handle = nullptr;
  const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
  struct stat checked {};
  ::fstat(fd, &checked);
  if (::access(by_fd.c_str(), F_OK) == 0) {
    handle = ::dlopen(by_fd.c_str(), RTLD_NOW | RTLD_LOCAL);
  } else {
    struct stat now {};
    if (::stat(p.c_str(), &now) == 0 && now.st_dev == checked.st_dev && now.st_ino == checked.st_ino) {
      handle = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
  // The loaded object must be the file checked (a name already loaded would
  // give back the earlier object).
  if (handle != nullptr) {
    struct link_map* map = nullptr;
    struct stat loaded {};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
        ::stat(map->l_name, &loaded) != 0 || loaded.st_dev != checked.st_dev || loaded.st_ino != checked.st_ino) {
      ::dlclose(handle);
      ::close(fd);
      Log("User filter library refused (another file was loaded under its name): " + p);
      return false;
    }
  }
  ::close(fd);
  if (handle == nullptr) {
    const char* err = ::dlerror();
    Log("User filter library not loaded (" + std::string(err ? err : "unknown error") + "): " + p);
    return false;
  }
  ::dlerror();
  void* fn = ::dlsym(handle, name);
  if (fn == nullptr) {
    Log("User filter library has no " + std::string(name) + ": " + p);
    ::dlclose(handle);
    return false;
  }
  b.record.handle = handle;
  b.record.function = reinterpret_cast<WordlistChangeWordFn>(fn);
  b.path = path;
  Log("User filter library loaded: " + p);
  return true;
}

void CloseLibraryFunction() {
  Bound& b = B();
  if (b.record.handle == nullptr) return;
  ::dlclose(b.record.handle);
  Log("User filter library released: " + Utf16ToUtf8(b.path));
  b.record = {};
  b.path.clear();
}

const void* CallUserWordFilter(const void* word, uint32_t lcid, bool unicode, bool* raised) {
  if (raised != nullptr) *raised = false;
  WordlistChangeWordFn fn = B().record.function;
  if (fn == nullptr) return nullptr;
  try {
    return fn(word, lcid, unicode ? -1 : 0);
  } catch (...) {
    if (raised != nullptr) *raised = true;
    return nullptr;
  }
}

}  // namespace qs::rt
