// Runs a command as a child process, pinned to the first `cores` CPUs, and
// measures it whole: wall seconds and peak resident memory (the child's
// own, from wait4). For the benchmarks that set the suite against a peer
// program in one run.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double peak_mib = 0;
};

// argv[0] is looked up in PATH; stdout goes to out_path (or /dev/null).
inline ChildRun RunChild(const std::vector<std::string>& argv, int cores, const std::string& out_path = "/dev/null") {
  ChildRun r;
  std::fflush(stdout);  // nothing buffered is written twice
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < cores; ++c) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
    if (!std::freopen(out_path.c_str(), "w", stdout)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peak_mib = static_cast<double>(u.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// The run of median time among n runs (failed when any run failed).
inline ChildRun MedianRun(std::vector<ChildRun> runs) {
  for (const ChildRun& r : runs)
    if (!r.ok) return ChildRun{};
  if (runs.empty()) return ChildRun{};
  std::sort(runs.begin(), runs.end(), [](const ChildRun& a, const ChildRun& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

}  // namespace bench
