#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Progress.h"
#include "line_text_support.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

class MoreKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    holder.SetLCID(0x0409);
    conc.SortCaseSensitive[0] = conc.SortCaseSensitive[1] = conc.SortCaseSensitive[2] = 1;
    conc.CollocHorizons[0] = conc.CollocHorizons[1] = 5;
    list.conc_settings = &conc;
  }
  TVedivaranceEntry& Add(const std::u16string& text, std::u16string_view word, int32_t word_num) {
    const int32_t row = list.AddLine(test::MakeLineRec(text, word, 1, word_num));
    return *list.VedivaranceEntry(row);
  }
  // The word numbers of the rows, top to bottom: each line is named by it.
  std::vector<int32_t> Order() {
    std::vector<int32_t> out;
    for (int32_t r = 0; r < list.Count(); ++r) out.push_back(list.HitlinerData(r)->base.word_num);
    return out;
  }
  void SortBy(int32_t key, bool ascending) {
    list.Set1Sort(0, key);
    list.SetSortLevelsInUse(1);
    list.SetSortAscending(0, ascending);
    list.CompleteResort(-1);
  }
  TQSBaseHolder holder;
  settings::TConcSettingsRec32 conc{};
  TVedivaranceList list{&holder, &MakeEntryOf<TVedivaranceEntry>, 0};
};

TEST_F(MoreKeys, EachKeyOrdersByItsValue) {
  // Three lines; each key gives its values so that the ascending order is 3, 1, 2.
  TVedivaranceEntry* e[3] = {&Add(u"a tail Hit b", u"Hit", 1), &Add(u"c Hit d", u"Hit", 2),
                             &Add(u"tail Hit tail", u"Hit", 3)};
  // Context words (code units: upper case before lower), set strings (empty last),
  // tag contexts from their sort offset, sentence positions.
  const std::u16string context[3] = {u"b", u"c", u"B"};
  const std::u16string sets[3] = {u"m", u"", u"a"};
  const std::u16string tags[3] = {u"zz<b>", u"zz<c>", u"<a>"};
  const uint8_t tag_offsets[3] = {2, 2, 0};
  const int32_t sentence_pos[3] = {5, 9, 1};
  for (int i = 0; i < 3; ++i) {
    THitlinerEntryRec& rec = e[i]->MutableData();
    const std::u16string line = e[i]->LineAsString();
    const size_t at = line.find(context[i] == u"B" ? u"tail" : context[i]);
    ASSERT_NE(at, std::u16string::npos);
    // The first context word; for the third line a word at "tail" stands for "B"
    // after the line is rewritten below.
    rec.MutableRare().other_context_words.Add({static_cast<int16_t>(at - rec.base.midpoint), 1, 0, 0});
    e[i]->SetCategoryString(sets[i]);
    rec.MutableRare().tag_context.reset(holder.NewWordFromString(tags[i]));
    rec.base.tag_context_sort_Ptrpos = tag_offsets[i];
    rec.base.extras.position[1] = sentence_pos[i];
    rec.base.extras.out_of[1] = 10;
  }
  // "tail Hit tail": its first context word is the "t" of "tail"; make it "B".
  {
    THitlinerEntryRec& rec = e[2]->MutableData();
    char16_t* text = static_cast<char16_t*>(rec.conc_line.get());
    text[rec.base.midpoint + rec.other_context_words().Items()[0].start_position] = u'B';
  }
  EXPECT_EQ(list.FirstContextWord(*e[0]), u"b");
  struct Case {
    int32_t key;
    std::vector<int32_t> ascending;
  } cases[] = {{11, {3, 1, 2}}, {12, {3, 1, 2}}, {15, {3, 1, 2}}, {20, {3, 1, 2}}};
  for (const Case& c : cases) {
    SortBy(c.key, true);
    EXPECT_EQ(Order(), c.ascending) << "key " << c.key;
    SortBy(c.key, false);
    EXPECT_EQ(Order(), (std::vector<int32_t>{c.ascending[2], c.ascending[1], c.ascending[0]})) << "key " << c.key;
  }
  // Sentence position as a percentage and as the position itself order alike.
  EXPECT_FLOAT_EQ(TVedivaranceList::TextUnitPositionValue(e[0]->data().base.extras, false, 1), 50.0f);
  EXPECT_FLOAT_EQ(TVedivaranceList::TextUnitPositionValue(e[0]->data().base.extras, true, 1), 5.0f);
  EXPECT_FLOAT_EQ(TVedivaranceList::TextUnitPositionValue(e[0]->data().base.extras, true, 5), 0.0f);
  // An absent tag context and an offset beyond it are empty.
  EXPECT_EQ(list.TagContextFrom(nullptr, true, 0), u"");
  EXPECT_EQ(list.TagContextFrom(e[0]->data().tag_context().get(), true, 40), u"");
  // Contextual frequency needs a reference word list, which nothing loads: no order at all.
  SortBy(18, true);
  SortBy(27, false);
  EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(MoreKeys, HighlightedCollocateCounts) {
  TVedivaranceEntry& two = Add(u"tail x Hit tail y", u"Hit", 1);  // "tail" at 48 and 51
  TVedivaranceEntry& none = Add(u"a b Hit c d", u"Hit", 2);       // left end 48 with 2 words left
  TVedivaranceEntry& one = Add(u"q Hit TAIL", u"Hit", 3);         // case-sensitive level: no match
  list.Set1Sort(0, 28);
  list.HighlightRec.colloc_w = u"tail";
  list.HighlightRec.span_pos = 101;
  EXPECT_EQ(list.HighlightedCollocateCount(two), 2);
  EXPECT_TRUE(two.HighlightNumAndPos().Highlight_span_pos_set.test(48));
  EXPECT_TRUE(two.HighlightNumAndPos().Highlight_span_pos_set.test(51));
  EXPECT_EQ(list.HighlightedCollocateCount(one), 0);
  // only_left counts the left side and the centre alone; the cache holds until cleared.
  list.HighlightRec.only_left = true;
  EXPECT_EQ(list.HighlightedCollocateCount(two), 2);
  list.ClearHighlightCollocFreqs();
  EXPECT_EQ(list.HighlightedCollocateCount(two), 1);
  // A position outside the span is 0 and stays uncomputed.
  list.ClearHighlightCollocFreqs();
  conc.CollocHorizons[0] = 2;
  list.HighlightRec.only_left = false;
  list.HighlightRec.span_pos = 47;
  EXPECT_EQ(list.HighlightedCollocateCount(none), 0);
  EXPECT_EQ(none.HighlightNumAndPos().Highlight_number, -1);
  // One position: 1 when its word matches.
  list.HighlightRec.span_pos = 51;
  EXPECT_EQ(list.HighlightedCollocateCount(two), 1);
  // The sort: most matches last ascending, and the pivot's span follows span_pos 45..55.
  list.HighlightRec.span_pos = 101;
  SortBy(28, false);
  EXPECT_EQ(Order().front(), 1);
  list.HighlightRec.span_pos = 48;
  list.SetBase(*list.Get(0), 0);
  EXPECT_EQ(list.fcurrentsort_span, 48);
  // With a case-blind level "TAIL" counts too.
  conc.SortCaseSensitive[0] = 0;
  list.Set1Sort(0, 28);
  list.HighlightRec.span_pos = 101;
  list.ClearHighlightCollocFreqs();
  EXPECT_EQ(list.HighlightedCollocateCount(one), 1);
  // The case flag is that of the level asking: a case-blind second level
  // counts "TAIL", the case-sensitive first level does not.
  conc.SortCaseSensitive[0] = 1;
  list.Set2Sorts(28, 28);
  list.ClearHighlightCollocFreqs();
  EXPECT_EQ(list.HighlightedCollocateCount(one, 0), 0);
  conc.SortCaseSensitive[1] = 0;
  list.Set2Sorts(28, 28);
  list.ClearHighlightCollocFreqs();
  EXPECT_EQ(list.HighlightedCollocateCount(one, 1), 1);
}

TEST_F(MoreKeys, AResortTakesItsLocaleAndClearsTheProgressBars) {
  Add(u"b Hit", u"Hit", 2);
  Add(u"a Hit", u"Hit", 1);
  list.Set1Sort(0, 4);
  list.SetSortLevelsInUse(1);
  list.SetSortAscending(0, true);
  LibraryProgress().ThisPercent(40);
  LibraryProgress().OverallPercent(70);
  list.CompleteResort(0x0407, -1);
  EXPECT_EQ(holder.LCID(), 0x0407u);
  EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(LibraryProgress().Params().this_percent, 0);
  EXPECT_EQ(LibraryProgress().Params().overall_percent, 0);
  LibraryProgress().ThisPercent(40);
  list.DoASort(-1, 0, list.Count() - 1);
  EXPECT_EQ(LibraryProgress().Params().this_percent, 0);
}

// The number keys sort through the fast path; with a float level beside them
// the engine compares rows. Both give one order.
TEST_F(MoreKeys, NumberKeysSortAlikeOnBothPaths) {
  uint32_t seed = 11;
  for (int32_t i = 0; i < 200; ++i) {
    seed = seed * 1103515245u + 12345u;
    TVedivaranceEntry& e = Add(u"x Hit y", u"Hit", i);
    e.MutableData().base.tag_context_distance_from_SW = static_cast<int32_t>((seed >> 16) % 7) - 3;
    e.MutableData().base.extras.number[1] = static_cast<int32_t>((seed >> 8) % 5);
    e.MutableData().base.extras.number[4] = -static_cast<int32_t>((seed >> 4) % 3);
  }
  list.SetThreeSorts(16, 19, 25);
  list.SetSortAscending(0, true);
  list.SetSortAscending(1, false);
  list.SetSortAscending(2, true);
  // Ascending distance, then descending sentence number, then ascending section number.
  auto check = [&](bool third_level) {
    for (int32_t k = 1; k < list.Count(); ++k) {
      const auto& a = list.HitlinerData(k - 1)->base;
      const auto& b = list.HitlinerData(k)->base;
      ASSERT_LE(a.tag_context_distance_from_SW, b.tag_context_distance_from_SW);
      if (a.tag_context_distance_from_SW != b.tag_context_distance_from_SW) continue;
      ASSERT_GE(a.extras.number[1], b.extras.number[1]);
      if (third_level && a.extras.number[1] == b.extras.number[1]) {
        ASSERT_LE(a.extras.number[4], b.extras.number[4]);
      }
    }
  };
  list.CompleteResort(-1);
  check(true);
  list.Set2Sorts(18, 30);  // scramble by word number first
  list.CompleteResort(-1);
  list.SetThreeSorts(16, 19, 17);  // percent_of_file is equal everywhere: the engine's path
  list.SetSortAscending(0, true);
  list.SetSortAscending(1, false);
  list.CompleteResort(-1);
  check(false);
}

TEST_F(MoreKeys, FindMergeDetailsAndColours) {
  Add(u"one Hit two", u"Hit", 1);
  Add(u"three Hit four", u"Hit", 2);
  const TVedivaranceEntry* second = list.VedivaranceEntry(1);
  EXPECT_EQ(list.Find_Word(second->LineAsString()), 1);
  EXPECT_EQ(list.Find_Word(u"three Hit"), -1);
  EXPECT_EQ(list.Find_PosWord(u"hit f", false, false, false, false, 0), 1);
  const auto details = list.DetailsOfCurrentSettings();
  ASSERT_FALSE(details.empty());
  EXPECT_EQ(details.back(), u"Search word: ");

  TQSBaseHolder other_holder;
  other_holder.SetLCID(0x0409);
  TVedivaranceList other{&other_holder, &MakeEntryOf<TVedivaranceEntry>, 0};
  THitlinerEntryRec rec = test::MakeLineRec(u"five Hit six", u"Hit", 3, 3);
  rec.base.sw_number = 1;
  other.AddLine(std::move(rec));
  list.SetModified(0);
  ASSERT_TRUE(list.MergeWith(other));
  EXPECT_TRUE(list.GetModified() & 0x10);
  ASSERT_EQ(list.Count(), 3);
  int32_t found = -1;
  for (int32_t r = 0; r < list.Count(); ++r)
    if (list.HitlinerData(r)->base.word_num == 3) found = r;
  ASSERT_GE(found, 0);
  EXPECT_EQ(list.HitlinerData(found)->base.filename_num_original, 3 + 536870911);
  EXPECT_EQ(list.HitlinerData(found)->base.sw_number, 1 + 536870911);

  list.SetModified(0);
  list.ChangeTagColours({});
  EXPECT_NE(list.GetModified(), 0);
}

TEST(FrequencyComparison, LargerFirst) {
  struct Rec {
    int32_t frequency;
  };
  auto freq = [](const Rec& r) { return r.frequency; };
  EXPECT_LT(CompareFrequencyDescending(Rec{9}, Rec{2}, freq), 0);
  EXPECT_GT(CompareFrequencyDescending(Rec{2}, Rec{9}, freq), 0);
  EXPECT_EQ(CompareFrequencyDescending(Rec{4}, Rec{4}, freq), 0);
}

}  // namespace
}  // namespace qs
