// A file replaced safely: the bytes go to a new temporary file beside the
// target, created exclusively and never through a symbolic link, and Commit
// renames it over the target. Until a Commit succeeds the previous file of
// that name stays as it was; the temporary file is removed on any failure and
// when a SafeFile is destroyed without a Commit.
//
// A target that exists and is not a regular file (after following a link)
// is never replaced: a terminal or a pipe the caller named is written
// through (no temporary file, no rename), anything else (a device, a
// folder, a socket, a pipe nobody reads) is refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rt_export.h"

namespace qs::rt {

// How the permission bits of the new file are chosen.
enum class SafeFileMode {
  kCreate,      // `mode` narrowed by the process umask, as for any new file
  kExact,       // exactly `mode`, whatever the umask
  kKeepTarget,  // exactly those of the existing target (a link's target);
                // kCreate when there is no regular file of that name yet
};

struct SafeFileOptions {
  SafeFileMode rule = SafeFileMode::kCreate;
  mode_t mode = 0666;
  bool sync = true;  // fsync the new file before the rename
};

// The step at which a Commit failed.
enum class SafeFileFailure { kNone, kWrite, kRename };

class RT_API SafeFile {
 public:
  // The temporary file is "." + the target's name (its first 64 bytes) + "."
  // + process id + "." + a per-process salt in hex + "." + a counter + ".tmp",
  // in the target's folder; a name that exists already (even as a link) is
  // skipped for the next counter value. nullptr when none can be created.
  // The temporary files of this target that processes now gone left behind
  // (a run killed during a save) are removed first; the target's folder is
  // read for them once per process.
  // *why (when given) gets the reason when there is none: the system's, or
  // why the target is refused.
  static std::unique_ptr<SafeFile> Create(const std::string& target, const SafeFileOptions& options = {},
                                          std::string* why = nullptr);
  ~SafeFile();  // Abandon()
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Appends bytes; false (and Commit will fail) when they cannot all be written.
  bool Write(const void* data, size_t n);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

  // Sets the mode (kExact, kKeepTarget), syncs, closes and renames the new
  // file over the target. False, with the new file removed, when a write
  // failed or any of these steps fails; Failure() then tells which.
  bool Commit();
  // Removes the new file; the target is untouched.
  void Abandon();

  // The open temporary file (read and write), for a caller that writes
  // through its own buffered stream; -1 after Commit or Abandon.
  int Descriptor() const { return fd_; }
  const std::string& TempPath() const { return temp_path_; }
  SafeFileFailure Failure() const { return failure_; }
  // The system's reason for the failed step (after a failed Write or Commit).
  std::string Reason() const;
  // True when the target is a terminal or pipe written through.
  bool WritesThrough() const { return through_; }

 private:
  SafeFile() = default;
  int fd_ = -1;
  std::string temp_path_;
  std::string target_path_;
  mode_t final_mode_ = 0;
  bool set_mode_ = false;  // fchmod to final_mode_ at Commit
  bool sync_ = true;
  bool write_failed_ = false;
  bool through_ = false;
  int error_ = 0;
  SafeFileFailure failure_ = SafeFileFailure::kNone;
};

// The name of target's temporary files before ".PID.SALT.N.tmp" ("." and
// the first bytes of target's name, without its folder), for a caller that
// tidies what a run of its own that was killed left.
RT_API std::string SafeFileTempNamePrefix(const std::string& target);

// Splits a temporary name (without its folder) "PREFIX.PID.SALT.N.tmp":
// the id of the process that made it, with *prefix the part before ".PID"
// and *salt (when given) the salt; -1 for a name no save makes.
RT_API long SplitSafeFileTempName(std::string_view name, std::string_view* prefix, uint64_t* salt = nullptr);

// Writes bytes to target through a SafeFile. False when it could not be
// created or the Commit failed (*why, when given, then says why); the
// previous file is then untouched.
RT_API bool WriteFileReplacing(const std::string& target, std::string_view bytes,
                               const SafeFileOptions& options = {}, std::string* why = nullptr);

// The reason the last SafeFile of this thread failed (to be made, to be
// written or to be committed), as the system gave it; empty after a
// success. Lets a caller several layers up name the cause.
RT_API std::string LastSafeFileFailure();
RT_API void ForgetSafeFileFailure();
// For a caller that writes through its own stream onto a SafeFile's
// descriptor: records the system's error number of a write that failed.
RT_API void NoteSafeFileFailure(int error_number);

}  // namespace qs::rt
