// What the processor offers beyond the build's baseline, asked once.
#pragma once

#include "platform/rt_export.h"

namespace qs::rt {

// The processor has 512-bit vectors with byte and word operations
// (AVX-512 F and BW), so code compiled for them may run.
RT_API bool HasWideVectors();
// The same, and the processor compresses 16-bit lanes (AVX-512 VBMI2).
RT_API bool HasWideWordCompress();

}  // namespace qs::rt
