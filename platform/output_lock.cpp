// The lock on a result's name; see output_lock.h.
#include "platform/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qs::rt {
namespace {

// "." + name + ".lock" fits a file name (255 bytes) for names of up to 249
// bytes. A longer one keeps its first 200 bytes and, after "~", a 64-bit
// FNV-1a hash of the whole name in hex, so that two names sharing their
// start still have locks of their own. Both hosts name locks by this rule.
constexpr size_t kMostNameBytesWhole = 249;
constexpr size_t kNameBytesKeptBeforeTheHash = 200;

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The system's reason as the messages put it ("permission denied").
std::string Reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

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
  const std::string_view name = std::string_view(base).substr(start);
  if (name.size() <= kMostNameBytesWhole) return base.substr(0, start) + "." + std::string(name) + ".lock";
  char hash[20];
  std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
  return base.substr(0, start) + "." + std::string(name.substr(0, kNameBytesKeptBeforeTheHash)) + hash + ".lock";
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
      return refuse(Reason(e));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return refuse(S_ISDIR(opened.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    // The system's lock files are empty: one that holds something is a
    // file of the user's, never taken (nor removed) as a lock.
    if (opened.st_size > 0) {
      ::close(fd);
      return refuse("it is not empty, so it is no lock file of this system (it is left as it is)");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK || e == EINTR) {
        *busy = true;
        return nullptr;
      }
      return refuse(Reason(e));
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

bool OutputLock::Holds(const std::string& path) const {
  struct stat named {};
  struct stat held {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

OutputLock::~OutputLock() {
  // Removed while still held: a run that opens the name afterwards makes a
  // new file, and one that opened the old file sees it gone and tries again.
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace qs::rt
