// The shared word table from which every character name is joined. It holds
// each distinct word of the Unicode 5.0.0 names once (letter case counts, so
// "IDEOGRAPH" and "Ideograph" are two words) and the text "unknown". Entry 0
// is "unknown", entry 1 "<control>", then every further word at its first use
// in code-point order. The data are constant and generated
// (UnicodeNameWords.cpp); a word is read as a view into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qs::charnames {

struct UnicodeNameWordTable {
  const char16_t* Text;   // every word back to back, no separators
  const uint16_t* Start;  // Count + 1 offsets into Text; word i is [Start[i], Start[i+1])
  uint16_t Count;

  // The text of one word. Every id that a name table holds is below Count.
  std::u16string_view operator[](uint16_t Word) const {
    return {Text + Start[Word], static_cast<size_t>(Start[Word + 1] - Start[Word])};
  }
};

extern const UnicodeNameWordTable UnicodeNameWords;

inline constexpr uint16_t kUnknownWord = 0;
inline constexpr uint16_t kControlWord = 1;

}  // namespace qs::charnames
