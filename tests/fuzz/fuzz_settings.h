// Fuzz targets that read settings: a settings block of this process only
// (its own suffix) holding the defaults, made once at start.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "setstore7.h"

namespace qs::fuzz {

inline void UseOwnSettingsBlock() {
  const std::string suffix = "fz" + std::to_string(::getpid());
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
}

}  // namespace qs::fuzz
