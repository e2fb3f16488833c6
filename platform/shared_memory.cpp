// POSIX named shared memory with flock liveness (see shared_memory.h).
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace qs::rt {
namespace {

// How long a process waits for another one that is creating or closing the
// block (both hold the lock exclusively only for a moment).
constexpr auto kLockWait = std::chrono::seconds(3);
// Attempts when the object found by name was unlinked meanwhile.
constexpr int kOpenAttempts = 50;

bool FlockRetry(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Takes a shared lock, waiting a bounded time for an exclusive holder.
bool LockSharedBounded(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (!FlockRetry(fd, LOCK_SH | LOCK_NB)) {
    if (errno != EWOULDBLOCK) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool SameObject(const struct stat& st, dev_t dev, ino_t ino) {
  return st.st_dev == dev && st.st_ino == ino;
}

// The blocks this process maps, for the fork handlers. Never destroyed: a
// block is closed by other libraries' unloading, after this one's statics.
std::mutex& OpenBlocksMutex() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}
std::set<SharedMemory*>& OpenBlocks() {
  static auto* blocks = new std::set<SharedMemory*>;
  return *blocks;
}

}  // namespace

void SharedMemory::Register() {
  static std::once_flag handlers;
  std::call_once(handlers, [] { ::pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild); });
  std::lock_guard<std::mutex> lock(OpenBlocksMutex());
  OpenBlocks().insert(this);
}

void SharedMemory::Unregister() {
  std::lock_guard<std::mutex> lock(OpenBlocksMutex());
  OpenBlocks().erase(this);
}

// Before a fork: a second descriptor of each block, with a shared lock of
// its own, for the child to hold. (No process can hold the lock exclusively
// while this one holds it shared, so the lock is there at once.)
void SharedMemory::BeforeFork() {
  OpenBlocksMutex().lock();
  for (SharedMemory* b : OpenBlocks()) {
    b->child_fd_ = ::shm_open(b->name_.c_str(), O_RDWR | O_CLOEXEC, 0);
    struct stat st {};
    if (b->child_fd_ >= 0 && (::fstat(b->child_fd_, &st) != 0 || !SameObject(st, b->dev_, b->ino_) ||
                              !FlockRetry(b->child_fd_, LOCK_SH | LOCK_NB))) {
      ::close(b->child_fd_);
      b->child_fd_ = -1;
    }
  }
}

// The parent lets go of its copy of the child's descriptor (the child's
// lock stays while the child holds it).
void SharedMemory::AfterForkInParent() {
  for (SharedMemory* b : OpenBlocks()) {
    if (b->child_fd_ >= 0) ::close(b->child_fd_);
    b->child_fd_ = -1;
  }
  OpenBlocksMutex().unlock();
}

// The child holds its own lock and lets go of its copy of the parent's
// descriptor (which leaves the parent's lock as it was).
void SharedMemory::AfterForkInChild() {
  for (SharedMemory* b : OpenBlocks()) {
    if (b->child_fd_ >= 0) {
      ::close(b->fd_);
      b->fd_ = b->child_fd_;
    } else {
      b->lock_shared_with_parent_ = true;
    }
    b->child_fd_ = -1;
  }
  OpenBlocksMutex().unlock();
}

std::string SharedMemoryName(const std::string& mapping_name) {
  std::string name = "/" + mapping_name + "." + std::to_string(::getuid());
  if (const char* suffix = std::getenv("SETSTORE_SHM_SUFFIX"); suffix && *suffix) {
    bool kept = false;
    for (const char* p = suffix; *p; ++p) {
      char c = *p;
      bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
      if (safe) {
        name += c;
        kept = true;
      }
    }
    if (!kept) return {};
  }
  return name;
}

SharedMemory::Outcome SharedMemory::Open(const std::string& mapping_name, size_t create_length,
                                         const Initialiser& initialise) {
  Close();
  failure_ = Failure::kSystem;
  if (create_length == 0) return Outcome::kFailed;
  const std::string name = SharedMemoryName(mapping_name);
  if (name.empty() || name.size() > 255) {
    failure_ = Failure::kBadName;
    return Outcome::kFailed;
  }

  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Outcome::kFailed;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return Outcome::kFailed;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
      ::close(fd);
      failure_ = Failure::kRefused;
      return Outcome::kFailed;
    }

    bool creator = false;
    uint8_t* data = nullptr;
    size_t length = 0;
    if (FlockRetry(fd, LOCK_EX | LOCK_NB)) {
      // No other holder: a fresh block of zeros, even over a stale object
      // that a process left behind when it died.
      creator = true;
      length = create_length;
      bool ok = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, 0) == 0 &&
                ::ftruncate(fd, static_cast<off_t>(length)) == 0;
      void* p = ok ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
      if (p == MAP_FAILED) {
        ::shm_unlink(name.c_str());  // we alone hold it: leave nothing half made
        ::close(fd);
        return Outcome::kFailed;
      }
      data = static_cast<uint8_t*>(p);
      if (initialise) initialise(data, length);
      // Turning the exclusive lock into a shared one is not atomic; a process
      // that slips in between finds no holder and zeroes the block again,
      // which leaves the same fresh block for both.
      if (!LockSharedBounded(fd)) {
        ::munmap(data, length);
        ::close(fd);
        return Outcome::kFailed;
      }
    } else if (errno == EWOULDBLOCK) {
      if (!LockSharedBounded(fd)) {
        ::close(fd);
        return Outcome::kFailed;
      }
    } else {
      ::close(fd);
      return Outcome::kFailed;
    }

    // The object may have been unlinked by its last holder between our
    // shm_open and our lock; then start again with a new one.
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || (!creator && st.st_size <= 0)) {
      if (data) ::munmap(data, length);
      ::close(fd);
      continue;
    }
    if (!creator) {
      length = static_cast<size_t>(st.st_size);
      void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p == MAP_FAILED) {
        ::close(fd);
        return Outcome::kFailed;
      }
      data = static_cast<uint8_t*>(p);
    } else if (static_cast<size_t>(st.st_size) != length) {
      // Another creator slipped in and made it a different length.
      ::munmap(data, length);
      ::close(fd);
      continue;
    }
    fd_ = fd;
    lock_shared_with_parent_ = false;
    failure_ = Failure::kNone;
    data_ = data;
    length_ = length;
    name_ = name;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    Register();
    return creator ? Outcome::kCreated : Outcome::kOpened;
  }
  return Outcome::kFailed;
}

void SharedMemory::Close() {
  if (fd_ < 0) return;
  Unregister();
  if (data_) ::munmap(data_, length_);
  // A lock shared with the parent is never made exclusive: that would change
  // the parent's lock too, and the parent still maps the block.
  if (!lock_shared_with_parent_ && FlockRetry(fd_, LOCK_EX | LOCK_NB)) {
    // The last holder: unlink, but only the object this process mapped.
    int check = ::shm_open(name_.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (check >= 0) {
      struct stat st {};
      if (::fstat(check, &st) == 0 && SameObject(st, dev_, ino_)) ::shm_unlink(name_.c_str());
      ::close(check);
    }
  }
  ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  length_ = 0;
  name_.clear();
  dev_ = 0;
  ino_ = 0;
  lock_shared_with_parent_ = false;
}

}  // namespace qs::rt
