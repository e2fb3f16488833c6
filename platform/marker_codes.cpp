/*
 * Translates text markers in both directions between the typed codes for CR, LF and TAB and the
 * characters themselves; the two functions are plain single passes without shared state, and text
 * that is none of these codes passes through unchanged.
 */
#include "platform/marker_codes.h"

namespace qs::rt {

std::u16string EncodedCRLFTAB(const std::u16string& text) {
  static constexpr struct {
    std::u16string_view code;
    char16_t character;
  } kCodes[] = {{u"{CR}", u'\r'}, {u"{LF}", u'\n'}, {u"{TAB}", u'\t'}};
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool matched = false;
    for (const auto& c : kCodes) {
      // At the end of the text substr gives a shorter view, so a cut-off "{TA" simply fails to
      // match and is copied.
      if (std::u16string_view(text).substr(i, c.code.size()) == c.code) {
        out.push_back(c.character);
        i += c.code.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(text[i++]);
  }
  return out;
}

std::u16string EncodedCRLFTABToReadableStr(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\r') out += u"{CR}";
    else if (c == u'\n') out += u"{LF}";
    else if (c == u'\t') out += u"{TAB}";
    else out.push_back(c);
  }
  return out;
}

}  // namespace qs::rt
