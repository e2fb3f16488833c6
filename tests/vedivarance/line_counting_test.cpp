#include <gtest/gtest.h>

#include <string>

#include "tests/vedivarance/search_rig.h"
#include "vedivarance/LineCounting.h"
#include "vedivarance/VedivaranceClusters.h"

namespace qs::test {
namespace {

class LineCounting : public VedivaranceRig {
 protected:
  // A line of `text` whose word at position 50 spans [start, start + length)
  // and at 49 [0, first); midpoint 0.
  int32_t AddLine(const std::u16string& text, int16_t start, int16_t length, bool sw_has_tag, int16_t first = 1) {
    THitlinerEntryRec rec;
    rec.conc_line.reset(holder->NewWordFromString(text));
    rec.base.fixed_sort_positions[kSpanCentre - 45] = {start, length, 0, 0};
    rec.base.fixed_sort_positions[49 - 45] = {0, first, 0, 0};
    rec.base.sw_contains_a_tag = sw_has_tag ? 1 : 0;
    return List().AddLine(std::move(rec));
  }
};

TEST_F(LineCounting, CopyForCountingUpperCasesAndLeavesAnEmptyLineAlone) {
  NewHolder();
  holder->SetUnicode(true);
  holder->fSettings.CollocatesCaseSensitive = 0;
  const int32_t row = AddLine(u"a black cat.", 2, 5, false);
  THitlinerEntryRec copy;
  EXPECT_EQ(line_counting::CopyLineForCounting(*holder, row, copy), 12);
  EXPECT_EQ(holder->WordAsString(copy.conc_line.get()), u"A BLACK CAT.");
  // The list's own line keeps its case.
  EXPECT_EQ(holder->WordAsString(Line(row).conc_line.get()), u"a black cat.");
  holder->fSettings.CollocatesCaseSensitive = 1;
  EXPECT_EQ(line_counting::CopyLineForCounting(*holder, row, copy), 12);
  EXPECT_EQ(holder->WordAsString(copy.conc_line.get()), u"a black cat.");

  const int32_t empty = AddLine(u"", 0, 0, false);
  const void* before = copy.conc_line.get();
  EXPECT_EQ(line_counting::CopyLineForCounting(*holder, empty, copy), 0);
  EXPECT_EQ(copy.conc_line.get(), before);
}

TEST_F(LineCounting, WordAtSpanPositionTakesTheCentreWithItsTags) {
  NewHolder();
  holder->SetUnicode(true);
  holder->fSettings.CollocatesCaseSensitive = 1;
  struct Case {
    std::u16string text;
    int16_t start, length;
    bool sw_has_tag;
    int32_t position;
    const char16_t* word;  // nullptr: no word
  } cases[] = {
      {u"x <cat y", 3, 3, false, 50, u"<cat"},              // a "<" just before the search word
      {u"x <cat y", 3, 3, false, 49, u"x"},                 // only at position 50
      {u"x <b>cat</b> y", 2, 10, true, 50, u"cat"},          // a tagged search word: its tags left out
      {u"x <b>cat</b> y", 2, 10, false, 50, u"<b>cat</b"},   // else only trailing non-letters go
      {u"x cat.,", 2, 5, false, 50, u"cat"},
      {u"x cat", 2, 4, false, 50, nullptr},                 // beyond the line
      {u"x ...", 2, 3, false, 50, nullptr},                 // nothing left
  };
  for (const Case& c : cases) {
    const int32_t row = AddLine(c.text, c.start, c.length, c.sw_has_tag);
    THitlinerEntryRec copy;
    line_counting::CopyRecordForCounting(Line(row), 45, 55, copy);
    const int32_t n = line_counting::CopyLineForCounting(*holder, row, copy);
    line_counting::TSpanWord w;
    bool lemmatised = true;
    const bool found = line_counting::WordAtSpanPosition(*holder, copy, c.position, w, lemmatised, n);
    EXPECT_EQ(found, c.word != nullptr) << rt::Utf16ToUtf8(c.text);
    EXPECT_EQ(w.word, c.word ? std::u16string(c.word) : std::u16string()) << rt::Utf16ToUtf8(c.text);
    EXPECT_FALSE(lemmatised);
    EXPECT_EQ(w.tag_number, 0);
  }
}

// Words are counted by number; texts that read alike from different words
// (the search word of a phrase holds a space) are one cluster.
TEST_F(LineCounting, ClustersThatReadAlikeCountAsOne) {
  Conc([](auto& s) { s.CollocatesStopAt = 0; });
  ASSERT_TRUE(Run({Text("t.txt", "the black cat sat. the black cat ate")}, u"black cat"));
  ASSERT_EQ(List().Count(), 2);
  auto& s = holder->fSettings;
  s.ClusterNMIn = 2;
  s.ClusterNMax = 3;
  s.ClusterSettingsMinFreq = 1;
  s.ClusterSettingsToLeft = 5;
  s.ClusterSettingsToRight = 5;
  holder->ComputeClusters(true);
  auto& clusters = dynamic_cast<TVedivaranceClusterList&>(*holder->fClusterList);
  int32_t rows = 0, frequency = 0;
  for (int32_t r = 0; r < clusters.Count(); ++r) {
    if (clusters.Row(r)->Text() != u"THE BLACK CAT") continue;
    ++rows;
    frequency = clusters.Row(r)->data.frequency;
  }
  // THE + BLACK CAT at 49-50 in both lines, THE BLACK CAT at 52-54 and 45-47.
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(frequency, 4);
}

TEST(CountingWords, NumbersInTheOrderFirstMet) {
  line_counting::TCountingWords words;
  EXPECT_EQ(words.Intern(u"THE"), 0);
  EXPECT_EQ(words.Intern(u"CAT"), 1);
  EXPECT_EQ(words.Intern(u"THE"), 0);
  EXPECT_FALSE(words.AnyWithSpace());
  for (int i = 0; i < 5000; ++i) words.Intern(u"W" + rt::Utf8ToUtf16(std::to_string(i)));
  EXPECT_EQ(words.Intern(u"CAT"), 1);
  EXPECT_EQ(words.Word(2), u"W0");
  EXPECT_EQ(words.Count(), 5002);
  words.Intern(u"BLACK CAT");
  EXPECT_TRUE(words.AnyWithSpace());
}

}  // namespace
}  // namespace qs::test
