// The two shared conversion buffers of the process: copyA (256 bytes) and
// copyW (256 UTF-16 code units). A result placed there holds at most 255
// characters and a terminating zero and stays valid until the next call, in
// any library of the process, that writes the same buffer.
#pragma once

#include <cstddef>

#include "platform/rt_export.h"

namespace qs::rt {

constexpr size_t kCopyBufferLength = 256;

RT_API char* copyA();
RT_API char16_t* copyW();

}  // namespace qs::rt
