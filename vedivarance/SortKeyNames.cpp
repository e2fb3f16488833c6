/*
 * Turns sort keys and span positions into names, and a name back into its key. The lookup by name
 * walks the keys through SortKeyName, so one table serves both directions and cannot disagree with
 * itself.
 */
#include "vedivarance/SortKeyNames.h"

#include "vedivarance/CollocSpan.h"

namespace qs {
namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::u16string Number(int32_t n) {
  std::u16string out;
  const std::string digits = std::to_string(n);
  out.assign(digits.begin(), digits.end());
  return out;
}

}  // namespace

const std::u16string& SortKeyName(int32_t key) {
  // The index in this table is the key, so inserting or moving a name renumbers the keys after it.
  // The extra last entry is the empty name returned for a key out of range.
  static const std::u16string kNames[kSortKeyNameCount + 1] = {
      u"L5", u"L4", u"L3", u"L2", u"L1", u"Centre", u"R1", u"R2", u"R3", u"R4", u"R5",
      u"Context word", u"Set order", u"Filename", u"Date", u"Tag order", u"Tag distance", u"File %",
      u"Word number", u"Sentence number", u"Sentence position", u"Paragraph number",
      u"Paragraph position", u"Heading number", u"Heading position", u"Section number",
      u"Section position", u"Contextual frequency", u"Highlighted collocate", u"Whole vedivarance line",
      u"position in file", u""};
  return kNames[key >= 0 && key < kSortKeyNameCount ? key : kSortKeyNameCount];
}

int32_t SortKeyFromName(std::u16string_view name) {
  // An empty name matches no key and gives -1, since the empty entry lies outside this loop.
  for (int32_t k = 0; k < kSortKeyNameCount; ++k)
    if (SameIgnoringAsciiCase(name, SortKeyName(k))) return k;
  return -1;
}

std::u16string SpanPositionName(int32_t position) {
  if (position < 0 || position >= kSpanPositions) return {};
  if (position == kSpanCentre) return u"Centre";
  // The distance from the centre gives the number: three before it is "L3".
  return position < kSpanCentre ? u"L" + Number(kSpanCentre - position) : u"R" + Number(position - kSpanCentre);
}

}  // namespace qs
