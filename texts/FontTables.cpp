// Font tables; see FontTables.h.
#include "texts/FontTables.h"

namespace qs {

// Holds the subset names and the character-set table with its font lists. The names are constant,
// and a name's position is its bit number, so the two reserved entries at 57 and 58 must stay to
// keep "CJK Unified Ideographs" at 59. The character-set table is one shared object that callers
// can change through the reference they get. Its font lists are null until CreateCharsetFontLists
// runs and null again after FreeCharsetFontLists, so follow a fonts pointer only between those
// calls.
const std::array<const char16_t*, kUnicodeSubsetCount> UnicodeSubsetNames = {
    u"Basic Latin", u"Latin-1 Supplement", u"Latin Extended-A", u"Latin Extended-B", u"IPA Extensions",
    u"Spacing Modifier Letters", u"Combining Diacritical Marks", u"Greek", u"Greek Symbols And Coptic",
    u"Cyrillic", u"Armenian", u"Basic Hebrew", u"Hebrew Extended (A and B blocks combined)", u"Basic Arabic",
    u"Arabic Extended", u"Devanagari", u"Bengali", u"Gurmukhi", u"Gujarati", u"Oriya", u"Tamil", u"Telugu",
    u"Kannada", u"Malayalam", u"Thai", u"Lao", u"Basic Georgian", u"Georgian Extended", u"Hangul Jamo",
    u"Latin Extended Additional", u"Greek Extended", u"General Punctuation", u"Superscripts And Subscripts",
    u"Currency Symbols", u"Combining Diacritical Marks For Symbols", u"Letterlike Symbols", u"Number Forms",
    u"Arrows", u"Mathematical Operators", u"Miscellaneous Technical", u"Control Pictures",
    u"Optical Character Recognition", u"Enclosed Alphanumerics", u"Box Drawing", u"Block Elements",
    u"Geometric Shapes", u"Miscellaneous Symbols", u"Dingbats", u"CJK Symbols And Punctuation", u"Hiragana",
    u"Katakana", u"Bopomofo", u"Hangul Compatibility Jamo", u"CJK Miscellaneous",
    u"Enclosed CJK Letters And Months", u"CJK Compatibility", u"Hangul", u"Reserved for Unicode SubRanges",
    u"Reserved for Unicode SubRanges", u"CJK Unified Ideographs", u"Private Use Area",
    u"CJK Compatibility Ideographs", u"Alphabetic Presentation Forms", u"Arabic Presentation Forms-A",
    u"Combining Half Marks", u"CJK Compatibility Forms", u"Small Form Variants", u"Arabic Presentation Forms-B",
    u"Halfwidth And Fullwidth Forms", u"Specials", u"Tibetan", u"Syriac", u"Thaana", u"Sinhala", u"Myanmar",
    u"Ethiopic", u"Cherokee", u"Unified Canadian Syllabics", u"Ogham", u"Runic", u"Khmer", u"Mongolian",
    u"Braille", u"Yi, Yi Radicals"};

// The table is built on the first call and the same object is returned from then on. It is handed
// out by reference because the unique_ptr in an entry makes the entries impossible to copy.
std::array<charset_info, kCharsetCount>& CharsetTable() {
  static std::array<charset_info, kCharsetCount> table = {{
      {u"Vietnamese symbols", nullptr, 163, false},
      {u"Korean Johab symbols", nullptr, 130, false},
      {u"Korean Hangeul symbols", nullptr, 129, false},
      {u"Chinese Big 5 symbols", nullptr, 136, false},
      {u"Chinese GB 2312 symbols", nullptr, 134, false},
      {u"Japanese Shiftjis symbols", nullptr, 128, false},
      {u"Arabic symbols", nullptr, 178, false},
      {u"Greek symbols", nullptr, 161, false},
      {u"Cyrillic symbols", nullptr, 204, false},
      {u"Eastern European symbols", nullptr, 238, false},
      {u"Baltic area symbols", nullptr, 186, false},
      {u"Turkish symbols", nullptr, 162, false},
      {u"Hebrew symbols", nullptr, 177, false},
      {u"Thai symbols", nullptr, 222, false},
      {u"Western European symbols", nullptr, 0, false},
  }};
  return table;
}

void CreateCharsetFontLists() {
  // Assigning a new list deletes the one before it, so a second call empties the lists and leaves
  // pointers to the old ones dangling.
  for (auto& e : CharsetTable()) e.fonts = std::make_unique<std::vector<std::u16string>>();
}

void FreeCharsetFontLists() {
  // Resetting a null pointer does nothing, so this may run twice or before the lists were created.
  // The names, numbers and installed flags stay as they are.
  for (auto& e : CharsetTable()) e.fonts.reset();
}

}  // namespace qs
