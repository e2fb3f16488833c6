// libFuzzer target: arbitrary UTF-16 (the input's bytes, little-endian
// pairs) through the workbook's HTML-fragment parser and the XML and RTF
// escaping. The outputs must stay well-formed: XML text is valid UTF-8
// without raw markup characters or forbidden code points, XML names are
// non-empty and never start with a digit, RTF text is printable 7-bit with
// every brace escaped, and HTML runs are never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/ExportText.h"
#include "platform/workbook.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Valid UTF-8 of XML characters (TAB, LF, CR, U+0020-U+D7FF, U+E000-U+FFFD,
// U+10000-U+10FFFF).
bool XmlCharsOnly(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (b < 0x80) { cp = b; n = 1; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; n = 4; }
    else return false;
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const bool ok = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                    (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!ok) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

  const std::string xml = qs::XmlEscapedUtf8(text);
  Check(XmlCharsOnly(xml));
  Check(xml.find_first_of("<>\"") == std::string::npos);
  for (size_t at = xml.find('&'); at != std::string::npos; at = xml.find('&', at + 1))
    Check(xml.find(';', at) != std::string::npos);

  const std::string name = qs::MarkupUtf8(qs::XmlNameOf(text));
  Check(!name.empty() && !(name[0] >= '0' && name[0] <= '9') && name[0] != '-' && name[0] != '.');
  Check(XmlCharsOnly(name) && name.find_first_of("<>&\"' :") == std::string::npos);

  const std::string rtf = qs::RtfEscaped(text);
  for (size_t i = 0; i < rtf.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(rtf[i]);
    Check(b >= 0x20 && b <= 0x7E);
    if (b == '\\') ++i;  // the escaped character or control word letter
    else Check(b != '{' && b != '}');
  }

  for (const qs::rt::HtmlRun& run : qs::rt::ParseHtmlFragment(text)) Check(!run.text.empty());
  const qs::TThreeSectionsOFConcLine s = qs::LineInThreeSections(text, size % 7 - 3, size % 11);
  Check(s.left.size() + s.centre.size() + s.right.size() == text.size());
  return 0;
}
