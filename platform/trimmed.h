// Trimming a text of the blanks and controls at its ends: every unit up to
// U+0020, the rule the list, settings and text-name files share. Header only;
// for bytes and UTF-16 alike.
#pragma once

#include <string_view>
#include <type_traits>

namespace qs::rt {

// The text without the units up to U+0020 (blanks and controls) at both ends.
template <class Ch>
constexpr std::basic_string_view<Ch> TrimmedBlanks(std::basic_string_view<Ch> s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<std::make_unsigned_t<Ch>>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<std::make_unsigned_t<Ch>>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

inline std::u16string_view TrimmedBlanks(std::u16string_view s) { return TrimmedBlanks<char16_t>(s); }

}  // namespace qs::rt
