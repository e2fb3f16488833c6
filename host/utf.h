// UTF-8 <-> UTF-16 for the command line: arguments must be well-formed UTF-8
// (no overlong forms, no surrogates, nothing above U+10FFFF); output replaces
// an unpaired surrogate with U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace corpus {

// False for ill-formed UTF-8 (out then holds what was decoded before it).
inline bool FromUtf8(const std::string& in, std::u16string* out) {
  out->clear();
  size_t i = 0;
  while (i < in.size()) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    char32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      len = 4;
    } else {
      // Reached by a stray continuation byte (0x80-0xBF), by 0xC0 and 0xC1, which could only start
      // overlong forms, and by 0xF5 and above, which lie beyond U+10FFFF.
      return false;
    }
    // Checked before the loop below, which reads up to in[i + len - 1]; a sequence cut off by the
    // end of the string fails here.
    if (i + len > in.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char t = static_cast<unsigned char>(in[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (t & 0x3F);
    }
    // The lead byte alone still lets through E0 80 80 (overlong), F4 90 80 80 (too high) and ED A0
    // 80 (a surrogate). Two-byte forms need no test, as 0xC2 already gives at least 0x80.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D DE00.
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return true;
}

// Reads up to the first zero unit; null gives an empty string.
inline std::string ToUtf8(const char16_t* s) {
  std::string out;
  if (s == nullptr) return out;
  for (size_t i = 0; s[i] != 0; ++i) {
    char32_t cp = s[i];
    // Reading s[i + 1] stays within the string: s[i] is not zero, so the next unit is at worst the
    // terminator, which fails the range test.
    if (cp >= 0xD800 && cp <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The code points of UTF-16 text (an unpaired surrogate as U+FFFD).
inline std::u32string CodePoints(std::u16string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A view need not end in a zero unit, so the length guards the look ahead.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    out.push_back(cp);
  }
  return out;
}

// Goes through UTF-16 to share the encoder above, so a U+0000 ends the result there too.
inline std::string ToUtf8(std::u32string_view s) {
  std::u16string units;
  for (char32_t cp : s) {
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  return ToUtf8(units.c_str());
}

}  // namespace corpus
