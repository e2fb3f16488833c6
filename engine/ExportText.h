// Text pieces shared by the list exports: cleaning UTF-16 for markup,
// XML names and XML text, RTF text, numbers with decimals, and the split of
// a line into the text before, at and after a hit.
//
// Markup (XML, RTF, workbooks) cannot carry every UTF-16 unit: a lone
// surrogate, U+FFFE, U+FFFF and the C0 controls other than TAB, LF and CR
// become U+FFFD there. UTF-16 text exports write every unit as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

inline constexpr char16_t kReplacementChar = 0xFFFD;

// Whether the unit at text[i] is kept by markup (a surrogate only as half of
// a pair).
bool MarkupKeepsUnit(std::u16string_view text, size_t i);
// The text with every unit that markup cannot carry replaced by U+FFFD.
std::u16string SanitisedForMarkup(std::u16string_view text);
// UTF-8 of the sanitised text (a surrogate pair is one 4-byte sequence).
std::string MarkupUtf8(std::u16string_view text);

// The XML name of a text: "#" gives "num", "%" "percent"; A-Z, a-z, "_" and
// the name-start letters U+00C0-U+00D6, U+00D8-U+00F6, U+00F8-U+02FF,
// U+0370-U+037D and U+037F-U+1FFF stay; every other unit becomes "_". An
// empty text gives "_", so a name never is empty or starts with a digit.
std::u16string XmlNameOf(std::u16string_view text);
// The text of an XML element, UTF-8: the quotation mark, ampersand and angle
// brackets as entities, the backslash and U+00A0-U+00FF as "&#N;", other
// units sanitised for markup.
std::string XmlEscapedUtf8(std::u16string_view text);

// RTF text of 7-bit bytes: "\", "{" and "}" escaped, TAB "\tab ", other
// units outside 0x20-0x7E as "\uN?" with N the signed 16-bit value of the
// unit (each half of a surrogate pair on its own), after sanitising; LF and
// CR are dropped (the writer makes paragraphs).
std::string RtfEscaped(std::u16string_view text);

// A number with `decimals` digits after "." (0 to 15), no grouping: the
// double as it is held rounded to that many decimals, an exact tie to even
// (1.115, held as 1.11499..., gives "1.11"; 0.125 gives "0.12"); "-" only
// when the shown value is below 0; "" for an infinite or NaN value. Every
// fixed-decimal number the suite writes goes through here.
std::u16string FormattedWithDecimals(double value, int32_t decimals);
// A number rounded half to even to an integer, as text.
std::u16string RoundedIntegerText(double value);
// A whole number with its digits in groups of three separated by ","
// ("-1,234,567"; the sign before the first group).
std::u16string GroupedDigits(int64_t value);

// A line split around a hit of `length` units starting at `start` (0-based);
// start and length are clamped into the line, a negative start giving an
// empty left section.
struct TThreeSectionsOFConcLine {
  std::u16string left;
  std::u16string centre;
  std::u16string right;
};
TThreeSectionsOFConcLine LineInThreeSections(std::u16string_view line, int64_t start, int64_t length);

// The text with "<" and ">" written as "&lt;" and "&gt;" (for the workbook's
// HTML cells), "&" as "&amp;".
std::u16string HtmlAngleBrackets(std::u16string_view text);

}  // namespace qs
