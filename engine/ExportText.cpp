// Text pieces of the list exports; see ExportText.h.
#include "engine/ExportText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/encodings.h"

namespace qs {
namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }


// Walks the text by code points, giving U+FFFD for units markup cannot carry.
template <class Fn>
void ForEachMarkupCodePoint(std::u16string_view text, Fn&& fn) {
  // A valid pair is joined into one code point and its second half skipped: D83D DE00 gives
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) {
      fn(0x10000u + ((static_cast<uint32_t>(u) - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else {
      fn(MarkupKeepsUnit(text, i) ? static_cast<uint32_t>(u) : uint32_t{kReplacementChar});
    }
  }
}

// Digits, hyphens and full stops are not accepted, so the same test serves for the first character
// of a name and the later ones. The gaps at 0xD7, 0xF7 and 0x37E leave out the multiplication
// sign, the division sign and the Greek question mark.
bool IsXmlNameLetter(char16_t u) {
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_' ||
         (u >= 0xC0 && u <= 0xD6) || (u >= 0xD8 && u <= 0xF6) || (u >= 0xF8 && u <= 0x2FF) ||
         (u >= 0x370 && u <= 0x37D) || (u >= 0x37F && u <= 0x1FFF);
}

}  // namespace

// Requires i < text.size(). Both halves of a surrogate pair are kept and an unpaired half is not:
// in high, high, low only the first unit is refused.
bool MarkupKeepsUnit(std::u16string_view text, size_t i) {
  const char16_t u = text[i];
  if (u < 0x20) return u == u'\t' || u == u'\n' || u == u'\r';
  if (u == 0xFFFE || u == 0xFFFF) return false;
  if (IsHigh(u)) return i + 1 < text.size() && IsLow(text[i + 1]);
  if (IsLow(u)) return i > 0 && IsHigh(text[i - 1]);
  return true;
}

// Replaces unit for unit, so the length and any offsets into the text stay valid.
std::u16string SanitisedForMarkup(std::u16string_view text) {
  std::u16string out(text);
  for (size_t i = 0; i < text.size(); ++i)
    if (!MarkupKeepsUnit(text, i)) out[i] = kReplacementChar;
  return out;
}

std::string MarkupUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachMarkupCodePoint(text, [&](uint32_t cp) { rt::AppendUtf8(out, cp); });
  return out;
}

// Turns "Freq. %" into "Freq__percent". Different texts can give the same name: "a b" and "a.b"
// both become "a_b".
std::u16string XmlNameOf(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (u == u'#') out.append(u"num", 3);
    else if (u == u'%') out.append(u"percent", 7);
    else out.push_back(IsXmlNameLetter(u) ? u : u'_');
  }
  if (out.empty()) out.push_back(u'_');
  return out;
}

std::string XmlEscapedUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  ForEachMarkupCodePoint(text, [&](uint32_t cp) {
    switch (cp) {
      case '"': out += "&quot;"; return;
      case '&': out += "&amp;"; return;
      case '<': out += "&lt;"; return;
      case '>': out += "&gt;"; return;
      default: break;
    }
    // These go out as decimal references, so é (0xE9) becomes &#233; and a backslash &#92;. Other
    // characters are written as UTF-8.
    if (cp == '\\' || (cp >= 0xA0 && cp <= 0xFF)) {
      out.append("&#");
      out.append(std::to_string(cp));
      out.push_back(';');
      return;
    }
    rt::AppendUtf8(out, cp);
  });
  return out;
}

std::string RtfEscaped(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = MarkupKeepsUnit(text, i) ? text[i] : kReplacementChar;
    if (u == u'\\' || u == u'{' || u == u'}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == u'\t') {
      // The space ends the control word and is consumed by the RTF reader; without it, following
      // letters would run into the word.
      out += "\\tab ";
    } else if (u == u'\n' || u == u'\r') {
      // paragraphs are the writer's
    } else if (u >= 0x20 && u <= 0x7E) {
      out += static_cast<char>(u);
    } else {
      out.append("\\u");
      out.append(std::to_string(static_cast<int16_t>(u)));
      out.push_back('?');
    }
  }
  return out;
}

std::u16string FormattedWithDecimals(double value, int32_t decimals) {
  // Keeps the index into kPow10 within the table.
  decimals = std::clamp(decimals, 0, 15);
  if (!std::isfinite(value)) return u"";
  static constexpr int64_t kPow10[16] = {1,           10,           100,           1000,           10000,
                                         100000,      1000000,      10000000,      100000000,      1000000000,
                                         10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                         1000000000000000};
  // The value is rounded as it is held, ties to even. Scaling rounds too (by
  // at most half a unit in the product's last place, below error_bound), so
  // the quick integer path is taken only where the product lies clearly off a
  // tie; near one, and for large values, the C library rounds the exact value.
  const double product = value * static_cast<double>(kPow10[decimals]);
  // Distance of the product's fraction from one half. For 2.675 with 2 decimals the product rounds
  // to 267.5, so the distance is 0 and the library path decides from the held value, just below
  // the tie, giving 2.67.
  const double off_tie = std::fabs(std::fabs(product - std::trunc(product)) - 0.5);
  const double error_bound = std::fabs(product) * 0x1p-52;
  std::string s;
  // Below 2^51 doubles lie at most 0.25 apart, so the fraction still means something and the
  // product fits int64_t.
  if (std::fabs(product) < 0x1p51 && off_tie > error_bound) {
    // Integer arithmetic for every value a list shows.
    const int64_t n = static_cast<int64_t>(std::nearbyint(product));
    uint64_t a = static_cast<uint64_t>(n < 0 ? -n : n);
    const uint64_t unit = static_cast<uint64_t>(kPow10[decimals]);
    char buf[40];
    char* end = buf + sizeof buf;
    char* p = end;
    uint64_t frac = a % unit;
    // Digits are filled in from the end of the buffer backwards. The fixed number of rounds keeps
    // leading zeros of the fraction: 1.05 with 2 decimals has a = 105 and frac = 5, written as
    // "05".
    for (int i = 0; i < decimals; ++i, frac /= 10) *--p = static_cast<char>('0' + frac % 10);
    if (decimals > 0) *--p = '.';
    uint64_t whole = a / unit;
    do {
      *--p = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole > 0);
    // The sign comes from the rounded integer, so -0.001 with 2 decimals gives "0.00".
    if (n < 0) *--p = '-';
    s.assign(p, end);
  } else {
    // The largest double has 309 integer digits; with sign, point, 15 decimals and terminator that
    // is 327 characters.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimals), value);
    s = buf;
    // A value that shows as zero has no sign.
    if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  }
  return std::u16string(s.begin(), s.end());
}

std::u16string RoundedIntegerText(double value) { return FormattedWithDecimals(value, 0); }

std::u16string GroupedDigits(int64_t value) {
  const std::string digits = std::to_string(value);  // the lowest value too, which has no negation
  std::u16string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out.push_back(static_cast<char16_t>(digits[i]));
    const size_t left = n - i - 1;
    // A comma follows a digit when a multiple of three digits remains: 1234567 gives 1,234,567.
    // The test for '-' stops -123456 from becoming -,123,456.
    if (left > 0 && left % 3 == 0 && digits[i] != '-') out.push_back(u',');
  }
  return out;
}

TThreeSectionsOFConcLine LineInThreeSections(std::u16string_view line, int64_t start, int64_t length) {
  TThreeSectionsOFConcLine s;
  const int64_t n = static_cast<int64_t>(line.size());
  // Clamping start and then length to what is left means the three parts always join back into the
  // line. With 10 units, start 8 and length 5, the centre gets 2 units and the right is empty. A
  // negative start becomes 0 without shortening the length.
  int64_t first = std::clamp<int64_t>(start, 0, n);
  int64_t len = std::clamp<int64_t>(length, 0, n - first);
  s.left = std::u16string(line.substr(0, static_cast<size_t>(first)));
  s.centre = std::u16string(line.substr(static_cast<size_t>(first), static_cast<size_t>(len)));
  s.right = std::u16string(line.substr(static_cast<size_t>(first + len)));
  return s;
}

// Works in one pass, so the ampersands it adds are not escaped again, but an "&amp;" already in
// the text becomes "&amp;amp;". Quotes pass through unchanged.
std::u16string HtmlAngleBrackets(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (u == u'<') out += u"&lt;";
    else if (u == u'>') out += u"&gt;";
    else if (u == u'&') out += u"&amp;";
    else out += u;
  }
  return out;
}

}  // namespace qs
