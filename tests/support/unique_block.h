// Gives the calling test process its own settings block: every test runs in its
// own process (CTest), so a suffix made from the process id never collides
// with a parallel test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qs::test {

inline void UseUniqueSettingsBlock(const char* extra = "") {
  std::string suffix = "t" + std::to_string(::getpid()) + extra;
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
}

}  // namespace qs::test
