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
  // The file may be removed by the holder that lets go between our open and
  // our flock: then the lock we got is on a name nobody else sees, so it is
  // taken again on the file now under the name.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
      *why = std::strerror(errno);
      return nullptr;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      *why = "the lock file " + path + " is not a regular file";
      ::close(fd);
      return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK || e == EINTR) {
        *busy = true;
      } else {
        *why = std::strerror(e);
      }
      return nullptr;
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
