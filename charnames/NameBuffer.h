// The caller's name buffer of CardinalToUnicodeName: 101 code units, zeroed
// first, then at most 100 units of the name and a zero unit behind them.
#pragma once

#include <cstddef>
#include <string_view>

namespace qs::charnames {

inline constexpr size_t kNameBufferUnits = 101;
inline constexpr size_t kMaxNameUnits = kNameBufferUnits - 1;

// Sets units 0 to 100 of Buffer to zero.
void ClearNameBuffer(char16_t* Buffer);

// Copies Name into a cleared Buffer: at most 100 units, stopping early at a
// zero unit; the unit behind the last one copied stays zero. Nothing at or
// beyond unit 101 is written.
void CopyNameToBuffer(std::u16string_view Name, char16_t* Buffer);

}  // namespace qs::charnames
