// A lock on the name a run writes its result under, so that two runs (of
// this process or others) never write the files of one result at once. The
// lock is an flock on a small file "." + base name + ".lock" beside the
// result (the base is the result's name without its extension, so one lock
// covers a list and all its exports, or the four files of an index); the
// holder removes the file when it lets go, and the system frees the lock of
// a run that is killed.
#pragma once

#include <memory>
#include <string>

#include "platform/rt_export.h"

namespace qs::rt {

class RT_API OutputLock {
 public:
  // Takes the lock of the result `base` (a path without the extension)
  // without waiting. nullptr when another holder has it (*busy true) or the
  // lock file cannot be made or opened (it is a folder, a link, another
  // user's unreadable file, in a folder this user cannot write): *busy false,
  // *why naming the lock file and the reason. The file is made readable by
  // all, so that one a killed run left does not bar another user's run.
  static std::unique_ptr<OutputLock> TryTake(const std::string& base, bool* busy, std::string* why);
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  const std::string& Base() const { return base_; }
  // True when `path` names the file this lock holds (one lock file reached
  // by two names, through a link to its folder, is held once).
  bool Holds(const std::string& path) const;

 private:
  OutputLock() = default;
  int fd_ = -1;
  std::string base_;
  std::string path_;
};

// The lock file's path for the result `base`: "." + its name + ".lock"
// beside it; a name longer than 249 bytes keeps its first 200 bytes and a
// hash of the whole name ("~" + 16 hex digits), so the lock's name fits and
// no two names share a lock. A file of that name that is not empty is no
// lock: TryTake refuses it (*busy false) and leaves it.
RT_API std::string OutputLockPath(const std::string& base);

// `name` without the extension of its last part ("a/b.c.lst" -> "a/b.c").
RT_API std::string WithoutExtension(const std::string& name);

}  // namespace qs::rt
