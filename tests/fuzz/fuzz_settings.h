// Fuzz targets that read settings: a settings block of this process only
// (its own suffix) holding the defaults, made once at start. Its name is
// removed as soon as it is mapped, so that a run that ends in a crash or a
// time-out leaves nothing in /dev/shm; leftovers of earlier runs go first.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "setstore7.h"
#include "tests/support/block_leftovers.h"

namespace qs::fuzz {

// Maps the block without touching its bytes.
inline void MapOwnSettingsBlock() {
  qs::test::RemoveBlocksOfGoneTestProcesses();
  const std::string suffix = "fz" + std::to_string(::getpid());
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  SetupSetstoreSharing();
  qs::test::RemoveOwnBlockName(suffix);
}

inline void UseOwnSettingsBlock() {
  MapOwnSettingsBlock();
  SetAllDefaults();
}

}  // namespace qs::fuzz
