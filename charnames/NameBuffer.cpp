/*
 * Zeroes the caller's fixed-size buffer, then copies a name in without writing a terminator,
 * relying on that earlier clearing.
 */
#include "charnames/NameBuffer.h"

#include <algorithm>

namespace qs::charnames {

void ClearNameBuffer(char16_t* Buffer) { std::fill_n(Buffer, kNameBufferUnits, u'\0'); }

void CopyNameToBuffer(std::u16string_view Name, char16_t* Buffer) {
  const size_t limit = std::min(Name.size(), kMaxNameUnits);
  for (size_t i = 0; i < limit && Name[i] != u'\0'; ++i) Buffer[i] = Name[i];
}

}  // namespace qs::charnames
