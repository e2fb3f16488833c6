// Display records and shown texts of saved tags (see TagDisplay.h).
#include "reader/TagDisplay.h"

#include "platform/encodings.h"

namespace qs {

namespace {

constexpr size_t kMaxShownBytes = 255;

// Plain ASCII is copied unit by unit without a conversion. Other text goes through the code page,
// where 0 stands for 1252, and a failed conversion is repeated with 1252.
std::string ShownIn8Bit(const std::u16string& s, uint16_t code_page) {
  std::string out;
  bool ascii = true;
  for (char16_t c : s) ascii = ascii && c < 0x80;
  if (ascii) {
    out.assign(s.begin(), s.end());
  } else if (!rt::Utf16ToCodePage(code_page ? code_page : 1252, s, out)) {
    rt::Utf16ToCodePage(1252, s, out);
  }
  if (out.size() > kMaxShownBytes) out.resize(kMaxShownBytes);
  return out;
}

}  // namespace

// The tag "<w NN1 x>" gives "<w" as first part and "NN1" as second. When nothing but spaces
// follows the first part, the skip ends at the tag's length and the second part is empty.
TTagDisplayRec TagRecToDisplayRec(const TStoredTagRec& saved) {
  TTagDisplayRec d;
  d.foreground_colour = saved.foreground_colour;
  d.background_colour = saved.background_colour;
  if (!saved.description.empty()) d.description = u"<" + saved.description + u">";
  const std::u16string& tag = saved.tag;
  const size_t sp = tag.find(u' ');
  if (sp == std::u16string::npos) {
    d.tag_first_part = tag;
    return d;
  }
  d.tag_has_space = true;
  d.tag_first_part = tag.substr(0, sp);
  size_t b = sp;
  while (b < tag.size() && tag[b] == u' ') ++b;
  const size_t e = tag.find(u' ', b);
  d.tag_second_part = tag.substr(b, e == std::u16string::npos ? std::u16string::npos : e - b);
  return d;
}

// The number serves as a test for "no tag" and selects nothing, so the caller has to pass the
// record that belongs to it.
TTagDisplay TagDisplayTextPointer(const TTagDisplayRec& rec, int32_t tag_number, bool unicode, bool use_description,
                                  uint16_t code_page) {
  TTagDisplay d;
  if (tag_number < 1) return d;
  d.found = true;
  d.foreground = rec.foreground_colour;
  d.background = rec.background_colour;
  if (use_description && !rec.description.empty()) d.text = rec.description;
  else d.text = rec.tag_has_space ? rec.tag_second_part : rec.tag_first_part;
  if (!unicode) d.textA = ShownIn8Bit(d.text, code_page);
  return d;
}

}  // namespace qs
