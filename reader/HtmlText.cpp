/*
 * Builds new strings for HTML output in one pass each, leaving the input untouched. HtmlEscaped
 * works unit by unit, TagsAsColouredHtml by searching for bracket pairs.
 */
#include "reader/HtmlText.h"

#include <string>

namespace qs {

std::u16string HtmlEscaped(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  for (char16_t c : text) {
    switch (c) {
      case u'"': out += u"&quot;"; break;
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default:
        // The number is the unit's decimal value: a backslash becomes "&#92;" and U+00E9 becomes
        // "&#233;".
        if (c == u'\\' || (c >= 160 && c <= 255)) {
          const std::string n = std::to_string(static_cast<int>(c));
          out += u"&#";
          out.append(n.begin(), n.end());
          out += u';';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::u16string TagsAsColouredHtml(std::u16string_view text, int32_t colour) {
  static const char16_t hex[] = u"0123456789ABCDEF";
  const uint32_t c = static_cast<uint32_t>(colour);
  // Red comes first in the output though it is the lowest byte: 0x0000FF gives "FF0000".
  const uint8_t rgb[3] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                          static_cast<uint8_t>((c >> 16) & 0xFF)};
  std::u16string colour_text;
  for (uint8_t b : rgb) {
    colour_text += hex[b >> 4];
    colour_text += hex[b & 15];
  }
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t lt = text.find(u'<', i);
    if (lt == std::u16string_view::npos) break;
    // The first ">" closes the tag, so a second "<" before it is copied unchanged as part of the
    // tag's text.
    const size_t gt = text.find(u'>', lt + 1);
    if (gt == std::u16string_view::npos) break;
    out.append(text.substr(i, lt - i));
    out += u"<font color = \"#" + colour_text + u"\">&lt;";
    out.append(text.substr(lt + 1, gt - lt - 1));
    out += u"&gt;</font>";
    i = gt + 1;
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace qs
