// Font tables offered by script: the names of the 84 Unicode-subset bits of a
// font signature, and the fifteen font character sets, each with a sorted
// list of font names. The lists exist between CreateCharsetFontLists (library
// load) and FreeCharsetFontLists (unload); nothing in the libraries fills them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qs {

inline constexpr int kUnicodeSubsetCount = 84;
inline constexpr int kCharsetCount = 15;

// Indexed by the bit number of the Unicode-subset bits (0-83).
extern const std::array<const char16_t*, kUnicodeSubsetCount> UnicodeSubsetNames;

struct charset_info {
  const char16_t* nome;                                // display name
  std::unique_ptr<std::vector<std::u16string>> fonts;  // kept sorted; absent outside load
  uint8_t n;                                           // character-set number
  bool installed;
};

// The fifteen entries, in table order.
std::array<charset_info, kCharsetCount>& CharsetTable();

// Gives each entry a new, empty font list (replacing any earlier one).
void CreateCharsetFontLists();
// Frees the lists and clears the references.
void FreeCharsetFontLists();

}  // namespace qs
