// The library's one export: the name of a code point in the caller's buffer.
#include "codenamer.h"

#include <string>

#include "charnames/FindUnicodeName.h"
#include "charnames/NameBuffer.h"

static_assert(CODENAMER_BUFFER_UNITS == qs::charnames::kNameBufferUnits);

extern "C" CODENAMER_API void CardinalToUnicodeName(uint32_t CodePoint, char16_t* Buffer) {
  // A null buffer is refused rather than written through.
  if (Buffer == nullptr) return;
  qs::charnames::ClearNameBuffer(Buffer);
  try {
    std::u16string name;
    qs::charnames::FindUnicodeName(CodePoint, name);
    qs::charnames::CopyNameToBuffer(name, Buffer);
  } catch (...) {
    // Only exhausted memory can end up here, before anything was copied;
    // the buffer stays all zeros and nothing crosses the C boundary.
    qs::charnames::ClearNameBuffer(Buffer);
  }
}
