// Gives the calling test process its own settings block: every test runs in its
// own process (CTest), so a suffix made from the process id never collides
// with a parallel test. Blocks that test processes now gone left are removed
// first.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/block_leftovers.h"

namespace qs::test {

inline void UseUniqueSettingsBlock(const char* extra = "") {
  RemoveBlocksOfGoneTestProcesses();
  std::string suffix = "t" + std::to_string(::getpid()) + extra;
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
}

}  // namespace qs::test
