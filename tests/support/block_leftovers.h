// Settings blocks of test and fuzz processes in /dev/shm: each process names
// its block after its own id ("t<pid>..." for tests, "fz<pid>" for fuzz
// targets), so a block whose process is gone (killed by a time-out or a
// crash, before it could remove it) is known for a leftover and removed by
// the next process that starts.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace qs::test {

// The process id in a block name "<mapping>.<uid>t<pid>..." or
// "<mapping>.<uid>fz<pid>" of this user; 0 for any other name.
inline long TestProcessOfBlock(const std::string& name) {
  const std::string uid = "." + std::to_string(::getuid());
  const size_t at = name.rfind(uid);
  if (at == std::string::npos) return 0;
  size_t p = at + uid.size();
  if (name.compare(p, 1, "t") == 0) {
    p += 1;
  } else if (name.compare(p, 2, "fz") == 0) {
    p += 2;
  } else {
    return 0;
  }
  size_t e = p;
  while (e < name.size() && e - p < 9 && name[e] >= '0' && name[e] <= '9') ++e;
  return e > p ? std::strtol(name.substr(p, e - p).c_str(), nullptr, 10) : 0;
}

// Removes the blocks of test and fuzz processes that are gone.
inline void RemoveBlocksOfGoneTestProcesses() {
  DIR* d = ::opendir("/dev/shm");
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const long pid = TestProcessOfBlock(name);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(("/dev/shm/" + name).c_str(), &st) == 0 && st.st_uid == ::getuid()) ::shm_unlink(("/" + name).c_str());
  }
  ::closedir(d);
}

// Removes the name of this process's own block (suffix as set in
// SETSTORE_SHM_SUFFIX) once it is mapped: the mapping stays, and nothing is
// left behind however the process ends.
inline void RemoveOwnBlockName(const std::string& suffix) {
  const std::string tail = "." + std::to_string(::getuid()) + suffix;
  DIR* d = ::opendir("/dev/shm");
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
      ::shm_unlink(("/" + name).c_str());
  }
  ::closedir(d);
}

}  // namespace qs::test
