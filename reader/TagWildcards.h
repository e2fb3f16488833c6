// Wildcards that users write in tag and text-marker definitions, and the
// internal codes (all below 32) they become:
//   "#"  27  one or more digits
//   "?"  28  any one character
//   "*"  29  any characters (in a marker: any one character)
//   "@"  30  one letter
// Every other character stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace qs {

inline constexpr char16_t kWildDigits = 27;
inline constexpr char16_t kWildOneChar = 28;
inline constexpr char16_t kWildAny = 29;
inline constexpr char16_t kWildLetter = 30;

// The converter table: user character -> code.
inline constexpr struct {
  char16_t user;
  char16_t code;
} tag_wildcards_converters[] = {
    {u'#', kWildDigits}, {u'?', kWildOneChar}, {u'*', kWildAny}, {u'@', kWildLetter}};

inline bool IsTagWildcardCode(char16_t c) {
  for (const auto& w : tag_wildcards_converters)
    if (w.code == c) return true;
  return false;
}

inline std::u16string TagWildcardConverted(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    for (const auto& w : tag_wildcards_converters)
      if (w.user == c) {
        c = w.code;
        break;
      }
  return out;
}

}  // namespace qs
