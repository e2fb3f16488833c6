// Named shared memory for the suite's processes of one user: POSIX shm_open +
// mmap. The object's name is "/" + mapping name + "." + real user id, plus the
// value of SETSTORE_SHM_SUFFIX when set (tests use it so that parallel test
// processes never share a block). Mode 0600; a block not owned by this user is
// refused.
//
// Liveness: every process holds a shared flock on the object while it maps
// it. The one that can take the lock exclusively finds no other holder: it
// makes a fresh block of zeros of the wanted length (and lets the caller write
// its first bytes before anyone else can map it). The last one to close (the
// one that can then take the lock exclusively) unlinks the object.
//
// A process that forks gives its child a shared lock of the child's own (a
// descriptor opened for it before the fork), so that the block is discarded
// only when the last process, forks included, has unmapped it; a child's
// close or a parent's never takes it from the other.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rt_export.h"

namespace qs::rt {

// The POSIX object name for a mapping name (see the file comment). Characters
// of the suffix other than letters, digits, '_', '-' and '.' are left out, so
// that the environment cannot change what the name reaches. A suffix that is
// set but keeps no character (say "/") gives "": the caller asked for a block
// of its own, and the user's common block would not be one.
RT_API std::string SharedMemoryName(const std::string& mapping_name);

class RT_API SharedMemory {
 public:
  enum class Outcome { kFailed, kCreated, kOpened };
  // Why the last Open failed.
  enum class Failure {
    kNone,
    kBadName,  // the suffix keeps no character, or the name is too long
    kRefused,  // the object belongs to another user or is open to others
    kSystem,   // shm_open, locking, sizing or mapping failed
  };
  // Called by the creator on the fresh zeroed bytes before any other process
  // can map them.
  using Initialiser = std::function<void(uint8_t* bytes, size_t length)>;

  SharedMemory() = default;
  ~SharedMemory() { Close(); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Maps the named block. The creator makes it create_length bytes long; an
  // opener maps the whole existing object (whatever its length, at least 1).
  // Fails (nothing mapped) when the object cannot be opened, is not this
  // user's, has a mode wider than 0600 or cannot be mapped.
  Outcome Open(const std::string& mapping_name, size_t create_length,
               const Initialiser& initialise = {});

  // Unmaps; unlinks the object when no other process holds it.
  void Close();

  bool IsOpen() const { return data_ != nullptr; }
  Failure LastFailure() const { return failure_; }
  uint8_t* Data() const { return data_; }
  // The real length of this process's view (0 when nothing is mapped).
  size_t Length() const { return length_; }
  const std::string& Name() const { return name_; }

 private:
  int fd_ = -1;
  Failure failure_ = Failure::kNone;
  uint8_t* data_ = nullptr;
  size_t length_ = 0;
  std::string name_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  // Around a fork: the descriptor the child is to hold its lock on, and
  // whether this process's lock is one it shares with its parent (when none
  // could be opened for it): then its close never removes the block.
  int child_fd_ = -1;
  bool lock_shared_with_parent_ = false;
  static void BeforeFork();
  static void AfterForkInParent();
  static void AfterForkInChild();
  void Register();
  void Unregister();
};

}  // namespace qs::rt
