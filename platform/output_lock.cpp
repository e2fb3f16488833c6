// The lock on a result's name; see output_lock.h.
#include "platform/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qs::rt {
namespace {

// Long names are cut so that "." + name + ".lock" stays within NAME_MAX;
// two results sharing the first bytes then share a lock, which only makes
// them wait for each other.
constexpr size_t kMaxNameBytesKept = 200;

}  // namespace

std::string WithoutExtension(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < start) return name;
  return name.substr(0, dot);
}

std::string OutputLockPath(const std::string& base) {
  const size_t slash = base.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return base.substr(0, start) + "." + base.substr(start, kMaxNameBytesKept) + ".lock";
}

std::unique_ptr<OutputLock> OutputLock::TryTake(const std::string& base, bool* busy, std::string* why) {
  *busy = false;
  const std::string path = OutputLockPath(base);
  const auto refuse = [&](const std::string& reason) {
    *why = "the lock file " + path + " cannot be taken: " + reason;
    return nullptr;
  };
  // The file may be removed by the holder that lets go between our open and
  // our flock: then the lock we got is on a name nobody else sees, so it is
  // taken again on the file now under the name.
  for (int attempt = 0; attempt < 16; ++attempt) {
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Made readable by everyone (it is empty): an flock needs only a
    // descriptor for reading, so a file another user's run left behind (one
    // that was killed) locks that name for this user too, instead of barring it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | kFlags, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);
    } else if (errno == EEXIST) {
      fd = ::open(path.c_str(), O_RDONLY | kFlags);
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) {
      const int e = errno;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return refuse("it is a symbolic link (a lock file is never followed)");
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return refuse("it is a folder");
      return refuse(std::strerror(e));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return refuse(S_ISDIR(opened.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK || e == EINTR) {
        *busy = true;
        return nullptr;
      }
      return refuse(std::strerror(e));
    }
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      std::unique_ptr<OutputLock> lock(new OutputLock());
      lock->fd_ = fd;
      lock->base_ = base;
      lock->path_ = path;
      return lock;
    }
    ::close(fd);
  }
  *busy = true;
  return nullptr;
}

OutputLock::~OutputLock() {
  // Removed while still held: a run that opens the name afterwards makes a
  // new file, and one that opened the old file sees it gone and tries again.
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace qs::rt
