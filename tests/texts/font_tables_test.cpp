// Font tables: the subset names by bit and the character-set entries.
#include "texts/FontTables.h"

#include <gtest/gtest.h>

namespace {

// Reads both tables at chosen indexes, then follows the fonts pointer of every entry: null at
// first, an empty list after CreateCharsetFontLists, null again after FreeCharsetFontLists. The
// free call must come last.
TEST(FontTables, SubsetNamesAndCharsets) {
  EXPECT_EQ(std::u16string(qs::UnicodeSubsetNames[0]), u"Basic Latin");
  EXPECT_EQ(std::u16string(qs::UnicodeSubsetNames[12]), u"Hebrew Extended (A and B blocks combined)");
  // Bits 57 and 58 share one name, so a name alone does not tell which bit it came from.
  EXPECT_EQ(std::u16string(qs::UnicodeSubsetNames[57]), std::u16string(qs::UnicodeSubsetNames[58]));
  EXPECT_EQ(std::u16string(qs::UnicodeSubsetNames[83]), u"Yi, Yi Radicals");
  auto& t = qs::CharsetTable();
  EXPECT_EQ(std::u16string(t[0].nome), u"Vietnamese symbols");
  EXPECT_EQ(t[0].n, 163);
  EXPECT_EQ(t[8].n, 204);
  EXPECT_EQ(std::u16string(t[14].nome), u"Western European symbols");
  EXPECT_EQ(t[14].n, 0);
  for (const auto& e : t) {
    EXPECT_FALSE(e.installed);
    EXPECT_EQ(e.fonts, nullptr);
  }
  qs::CreateCharsetFontLists();
  for (const auto& e : t) {
    // Stops the test on null, because the next line dereferences the pointer.
    ASSERT_NE(e.fonts, nullptr);
    EXPECT_TRUE(e.fonts->empty());
  }
  qs::FreeCharsetFontLists();
  for (const auto& e : t) EXPECT_EQ(e.fonts, nullptr);
}

}  // namespace
