#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BaseGridRecords.h"
#include "line_text_support.h"
#include "vedivarance/LineShownText.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

TEST(ShownText, TagKindsHideByTheirBit) {
  struct Case {
    int32_t tag;
    uint8_t kinds, defaults;
    bool hidden;
  } cases[] = {{2062, 0b10, 0, true},  {2062, 0b01, 0, false}, {2063, 0b10, 0, true},   {0, 0b01, 0, true},
               {1024, 0b10, 1, false}, {2065, 0b100, 0, true}, {2067, 0b1000, 0, true}, {2069, 0b10000, 0, true},
               {2069, 0b01111, 1, false}, {7, 0, 1, true},      {7, 0xFF, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(c.hidden, TagKindHidden(c.tag, c.kinds, c.defaults)) << c.tag;
}

TEST(ShownText, HitsAreBlankedToTheFattestHit) {
  // Hits of 3 and 7 characters with a widest hit of 7: 7 blanks and the one
  // before, and the text after the hit follows at the same place.
  std::u16string three = u"left abc right";
  std::u16string seven = u"left abcdefg right";
  EXPECT_EQ(BlankHitToFattest(three, 5, 3, 7), 4);
  EXPECT_EQ(BlankHitToFattest(seven, 5, 7, 7), 0);
  EXPECT_EQ(three, u"left" + std::u16string(8, u' ') + u" right");
  EXPECT_EQ(seven, three);
  // A hit beyond the text changes nothing outside it.
  std::u16string shortline = u"ab";
  EXPECT_EQ(BlankHitToFattest(shortline, 9, 3, 7), 0);
  EXPECT_EQ(shortline, u"ab");
}

TEST(ShownText, LineStopsAtTheEndOfItsFile) {
  std::u16string s = u"0123456789HIT and much more text after the hit";
  CutAtFileEnd(s, 10, 10);  // the hit lies 10 characters before the end
  EXPECT_EQ(s, u"0123456789HIT and mu");
  EXPECT_EQ(s.size() - 11, 9u);  // 9 characters after the midpoint's
  std::u16string whole = u"abc";
  CutAtFileEnd(whole, 1, 50);
  EXPECT_EQ(whole, u"abc");
  // A count from a file as large as it can be cuts nothing.
  std::u16string far = u"abcdef";
  CutAtFileEnd(far, 2, INT64_MAX);
  EXPECT_EQ(far, u"abcdef");
}

TEST(ShownText, WholeSentences) {
  struct Case {
    std::u16string line;
    int32_t midpoint;
    std::u16string shown;
    bool both;
  } cases[] = {
      // ". Next" ends a sentence on either side.
      {u"One. Two hit here. Three", 9, u"     Two hit here. ", true},
      // "3.5" is no end; ". next" is none either.
      {u"was 3.5 hit so. next one", 8, u"was 3.5 hit so. next one", false},
      {u"Ah! Why hit? No", 8, u"    Why hit? ", true},
  };
  for (const Case& c : cases) {
    std::u16string s = c.line;
    EXPECT_EQ(c.both, CutToWholeSentences(s, c.midpoint, u"", true)) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(s, c.shown) << std::string(c.line.begin(), c.line.end());
  }
  // A shown tag between the end and the capital stops the look.
  std::u16string tagged = u"a. <s>B hit";
  std::vector<bool> tag(tagged.size(), false);
  tag[3] = tag[4] = tag[5] = true;
  EXPECT_FALSE(CutToWholeSentences(tagged, 8, u"", true, tag));
  EXPECT_EQ(tagged, u"a. <s>B hit");
  // A sentence-end string of the text settings.
  std::u16string marked = u"x || y hit z || w";
  EXPECT_TRUE(CutToWholeSentences(marked, 7, u"||", false));
  EXPECT_EQ(marked, u"     y hit z ||");
}

TEST(ShownText, EllipsisOutsideTheTagPair) {
  std::u16string s = u"ab <q>cd hit ef</q> gh";
  EllipsisOutsideTagPair(s, 9, u"<q>", u"</q>");
  EXPECT_EQ(s, u"\u2026\u2026 <q>cd hit ef</q> \u2026\u2026");
  // Without the closing tag nothing changes.
  std::u16string open = u"ab <q>cd hit";
  EllipsisOutsideTagPair(open, 9, u"<q>", u"</q>");
  EXPECT_EQ(open, u"ab <q>cd hit");
}

TEST(ShownText, CentredOnTheSearchWord) {
  const std::u16string s = u"0123456789HIT0123456789";
  EXPECT_EQ(CentreOnSearchWord(s, 9, 10, 3), u"789HIT012");
  // Too little before the centre: blanks in front.
  EXPECT_EQ(CentreOnSearchWord(u"ab HIT cd", 12, 3, 3), u"  ab HIT cd");
  EXPECT_EQ(CentreOnSearchWord(s, 0, 10, 3), u"");
}

TEST(RowNumbers, ColumnsOfALine) {
  TQSBaseHolder holder;
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  THitlinerEntryRec rec = test::MakeLineRec(u"a Hit b", u"Hit", 1, 42);
  rec.base.extras.number[1] = 7;   // sentence 7
  rec.base.extras.position[1] = 3; // third word of
  rec.base.extras.out_of[1] = 5;   // a sentence of 5
  rec.base.extras.number[4] = 2;   // section 2
  rec.base.percent_of_file = 12.5f;
  list.AddLine(std::move(rec));
  THitlinerEntryRec bare = test::MakeLineRec(u"c Hit d", u"Hit", 1, 43);
  bare.base.ExtraHitlinerEntryDatNum = 0;
  list.AddLine(std::move(bare));
  struct Case {
    int32_t column, row;
    float value;
  } cases[] = {{0, 0, 1}, {0, 1, 2}, {4, 0, 42}, {5, 0, 7}, {11, 0, 2}, {6, 0, 2}, {15, 0, 12.5f},
               {5, 1, kNoNumber}, {12, 1, kNoNumber}, {4, 1, 43}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.value, list.NumericalData(c.column, c.row).value) << c.column;
  const TNumberDisplayAndSinglesRec unit = list.NumericalData(6, 0);
  EXPECT_EQ(unit.total, 4);
  EXPECT_EQ(unit.number_type, nd_plain);
  EXPECT_EQ(unit.number_label, u"tokens");
  // As a share: 2 of 4 in the shared display (a percentage unless per thousand or million).
  list.percentage_display = true;
  const TNumberDisplayAndSinglesRec share = list.NumericalData(6, 0);
  EXPECT_EQ(share.number_type, nd_percent);
  EXPECT_GT(share.value, 2.0f);
  EXPECT_FLOAT_EQ(share.count, 2.0f);
}

TEST(LineAsShown, BlankedCutAndColoured) {
  TQSBaseHolder holder;
  holder.SetLCID(0x0409);
  settings::TConcSettingsRec32 conc{};
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  list.conc_settings = &conc;
  list.AddLine(test::MakeLineRec(u"Before. Then abc after it. Next one", u"abc", 1, 1));
  list.AddLine(test::MakeLineRec(u"Before. Then abcdefg after it. Next one", u"abcdefg", 1, 2));
  list.Set1Sort(0, 6);  // the word after the hit
  list.SetSortLevelsInUse(1);
  const std::u16string plain = list.BuildDisplayedLine(0);
  EXPECT_EQ(plain, u"Before. Then abc after it. Next one ");
  // Spans: the search word, then the sort level's word after it.
  const auto& spans = list.SortAndTagPosList.Items();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].data.kind, kSpanSearchWord);
  EXPECT_EQ(plain.substr(static_cast<size_t>(spans[0].data.start - 1), static_cast<size_t>(spans[0].data.length)), u"abc");
  EXPECT_EQ(spans[1].data.kind, kSpanSortLevel0);
  // Blanked to the widest hit (7), both lines line up; the word after moves with them.
  conc.Blanking = 1;
  const std::u16string narrow = list.BuildDisplayedLine(0);
  EXPECT_EQ(narrow, u"Before. Then" + std::u16string(8, u' ') + u" after it. Next one ");
  EXPECT_EQ(narrow.substr(static_cast<size_t>(list.SortAndTagPosList.Items()[1].data.start - 1), 5), u"after");
  EXPECT_EQ(list.BuildDisplayedLine(1), narrow);
  // Whole sentences, and no text for a row without a line.
  conc.Blanking = 0;
  conc.DisplayOptions = 0x08;
  EXPECT_EQ(list.BuildDisplayedLine(1), u"        Then abcdefg after it. ");
  EXPECT_TRUE(list.VedivaranceEntry(1)->data().found_both_ends_of_sentence);
  EXPECT_EQ(list.BuildDisplayedLine(7), u"");
}

}  // namespace
}  // namespace qs
