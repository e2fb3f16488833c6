/*
 * Binds functions from a user's shared library into two slots, one library to a slot, and calls
 * them on the program's behalf. FindLibraryFunction checks the file through an open descriptor,
 * loads it, looks up the symbol and fills the slot only when all of that has worked. The two Call
 * functions read their slot at each call and do nothing when it is empty. The slots are shared by
 * the whole process and have no lock, so binding, calling and closing must not overlap between
 * threads.
 */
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

// What one slot holds. The handle in the record tells whether the slot is in use; slot 1 leaves
// the record's function null and keeps its pointer in line_function.
struct Bound {
  UserFilterRecord record;
  void* line_function = nullptr;  // slot 1: the vedivarance line function
  std::u16string path;
};

// Slot 0 binds the word-list function, slot 1 the vedivarance line function.
Bound& B(int slot = 0) {
  static Bound b[kUserFilterSlots];
  // Every number but 1 falls to slot 0, so the index stays in range whatever the caller passes.
  return b[slot == 1 ? 1 : 0];
}

void Log(const std::string& text) { AddToLogFile(Utf8ToUtf16(text)); }

}  // namespace

// A reference to slot 0's live record: its contents change with the next bind or close.
const UserFilterRecord& UserFilter() { return B().record; }

// Returns the reason for a refusal, or an empty string when the file passes. The tests use fstat
// on the opened descriptor, so they describe the very file that was opened. On success the caller
// owns *fd and must close it; without fd this is only a test.
std::string CheckUserLibraryFile(const std::string& path, int* fd) {
  if (fd != nullptr) *fd = -1;
  if (path.empty() || path[0] != '/') return "not an absolute path";
  // An embedded zero would cut the name short in c_str(), so that a different file would be
  // opened.
  if (path.find('\0') != std::string::npos) return "not a file name";
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the regular file test
  // below then refuses it.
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

bool FindLibraryFunction(const std::u16string& path, const char* name) { return FindLibraryFunction(path, name, 0); }

bool FindLibraryFunction(const std::u16string& path, const char* name, int slot) {
  Bound& b = B(slot);
  if (b.record.handle != nullptr) {
    // The same path is not loaded again. Another path releases the old library before the new one
    // is checked, so a refusal below leaves the slot empty.
    if (b.path == path && (b.record.function != nullptr || b.line_function != nullptr)) return true;  // bound for this run
    CloseLibraryFunction(slot);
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
    // May be null: when the path no longer names the checked file, dlopen was not called and there
    // is no error to fetch.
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
  if (slot == 1)
    b.line_function = fn;
  else
    b.record.function = reinterpret_cast<WordlistChangeWordFn>(fn);
  b.path = path;
  Log("User filter library loaded: " + p);
  return true;
}

void CloseLibraryFunction() { CloseLibraryFunction(0); }

void CloseLibraryFunction(int slot) {
  Bound& b = B(slot);
  // An empty slot is left alone, so closing twice does no harm.
  if (b.record.handle == nullptr) return;
  ::dlclose(b.record.handle);
  Log("User filter library released: " + Utf16ToUtf8(b.path));
  // Clearing the pointers makes later calls take the empty-slot path instead of jumping into
  // unloaded code.
  b.record = {};
  b.line_function = nullptr;
  b.path.clear();
}

bool UserLineFilterBound() { return B(1).line_function != nullptr; }

int32_t CallUserLineFilter(const void* line, int32_t hit_position, int32_t hit_length, uint32_t byte_position,
                           uint32_t lcid, bool unicode, const char16_t* file_name, bool* raised) {
  if (raised != nullptr) *raised = false;
  auto fn = reinterpret_cast<HandleVedivaranceLineFn>(B(1).line_function);
  if (fn == nullptr) return 0;
  try {
    return fn(line, hit_position, hit_length, byte_position, lcid, unicode ? 65535 : 0, file_name);
  } catch (...) {
    // The flag tells a result of 0 that stands for an exception from a 0 the filter returned
    // itself.
    if (raised != nullptr) *raised = true;
    return 0;
  }
}

const void* CallUserWordFilter(const void* word, uint32_t lcid, bool unicode, bool* raised) {
  if (raised != nullptr) *raised = false;
  WordlistChangeWordFn fn = B().record.function;
  if (fn == nullptr) return nullptr;
  try {
    // The true value passed here is -1, while the line filter gets 65535.
    return fn(word, lcid, unicode ? -1 : 0);
  } catch (...) {
    if (raised != nullptr) *raised = true;
    return nullptr;
  }
}

}  // namespace qs::rt
