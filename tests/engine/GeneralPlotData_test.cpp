// Plot positions: order, dispersion and the stream with its checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/GeneralPlotData.h"
#include "engine/StreamForms.h"

namespace {

using namespace qs;

// Positions go in unsorted, and two entries share position 10, the later one with text, so a sort
// that swapped equal positions would show.
TGeneralPlotDataList Sample() {
  TGeneralPlotDataList l(200, 4);
  l.Add(150, u"late hit");
  l.Add(10, u"");
  l.Add(10, u"second at ten");
  return l;
}

// After the sort the rows are 10, 10, 150. The entry with text was added after the other 10 and
// must stay second, at index 1. Index 3 is one past the end.
TEST(GeneralPlotData, SortsStablyAndGivesFirstAndLast) {
  TGeneralPlotDataList l = Sample();
  l.SortByPosition();
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Positions(), (std::vector<int32_t>{10, 10, 150}));
  EXPECT_EQ(l.GetAPlot(1).context, u"second at ten");
  EXPECT_EQ(l.GetFirstPlot(), 10);
  EXPECT_EQ(l.GetLastPlot(), 150);
  EXPECT_EQ(l.GetAPlot(3).position, 0);  // outside: an empty record
  EXPECT_EQ(TGeneralPlotDataList().GetLastPlot(), 0);
}

// Contexts are kept apart from the positions, from the first one that has
// text: the positions before it read back without a context, in any order.
TEST(GeneralPlotData, ContextsThatBeginLaterStayWithTheirPositions) {
  TGeneralPlotDataList l(100, 4);
  l.Add(30, u"");
  l.Add(20, u"");
  l.Add(10, u"ten");
  l.Add(5, u"");
  // Saved before the sort, so the stream holds the order of adding and reads back as 30, 20, 10,
  // 5, while the list itself is rearranged.
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  l.SortByPosition();
  EXPECT_EQ(l.Positions(), (std::vector<int32_t>{5, 10, 20, 30}));
  // The text belongs to position 10, which the sort moves from index 2 to index 1. The context has
  // to move with it.
  const std::vector<std::u16string> contexts{u"", u"ten", u"", u""};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(l.ContextAt(i), contexts[static_cast<size_t>(i)]) << i;
  ASSERT_TRUE(s.Seek(0));
  TGeneralPlotDataList back;
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.Positions(), (std::vector<int32_t>{30, 20, 10, 5}));
  EXPECT_EQ(back.GetAPlot(2).context, u"ten");
  EXPECT_EQ(back.GetAPlot(1).context, u"");
  EXPECT_EQ(back.GetAPlot(3).context, u"");
}

TEST(GeneralPlotData, DispersionOverTheDivisions) {
  // 400 words in 4 divisions make 100 words each, so 10, 110, 210 and 310 put one hit in each
  // division and give 1. Positions 1 to 4 all lie in the first division and give nearly 0.
  TGeneralPlotDataList even(400, 4);
  for (int32_t p : {10, 110, 210, 310}) even.Add(p, u"");
  EXPECT_FLOAT_EQ(even.ComputedDispersion(), 1.0f);
  TGeneralPlotDataList bunched(400, 4);
  for (int32_t p : {1, 2, 3, 4}) bunched.Add(p, u"");
  EXPECT_LT(bunched.ComputedDispersion(), 0.01f);
  // Divisions below 1, no words or no positions: 0.
  for (auto [words, parts] : {std::pair{400, 0}, {400, -3}, {0, 4}}) {
    TGeneralPlotDataList l(words, parts);
    l.Add(5, u"");
    EXPECT_EQ(l.ComputedDispersion(), 0.0f) << words << " " << parts;
  }
  EXPECT_EQ(TGeneralPlotDataList(400, 4).ComputedDispersion(), 0.0f);
}

TEST(GeneralPlotData, StreamRoundTripKeepsTheStoredValues) {
  const TGeneralPlotDataList l = Sample();
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  ASSERT_TRUE(s.Seek(0));
  // Starts with 7 and 9 so that the 200 and 4 checked below can only have come from the stream.
  TGeneralPlotDataList back(7, 9);
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.words_in_file, 200);
  EXPECT_EQ(back.divisions, 4);
  EXPECT_EQ(back.Positions(), l.Positions());
  for (int32_t i = 0; i < l.Count(); ++i) EXPECT_EQ(back.GetAPlot(i).context, l.GetAPlot(i).context);
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(GeneralPlotData, ReaderRefusesBadCountsAndShortData) {
  // Builds a stream image from 32-bit integers: words, divisions, count, then for each entry its
  // position and the length of its context. In the fourth case 5, 0 is a complete entry with an
  // empty context, and 6 lacks its length.
  auto bytes_of = [](std::initializer_list<int32_t> ints) {
    std::vector<uint8_t> b(ints.size() * 4);
    size_t at = 0;
    for (int32_t v : ints) {
      std::memcpy(&b[at], &v, 4);
      at += 4;
    }
    return b;
  };
  const std::vector<std::vector<uint8_t>> cases = {
      bytes_of({100, 8}),                       // no count
      bytes_of({100, 8, -1}),                   // negative count
      bytes_of({100, 8, 0x7FFFFFFF}),           // more than the bytes left
      bytes_of({100, 8, 2, 5, 0, 6}),           // second position's string missing
      bytes_of({100, 8, 1, 5, 1000}),           // a string longer than the bytes left
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    TQSMemoryStream s(cases[k]);
    // The target already holds three entries, so a read that changed the list before finding the
    // error would show in the count or the word total.
    TGeneralPlotDataList l = Sample();
    EXPECT_FALSE(l.ReadFromStream(s)) << k;
    EXPECT_EQ(l.Count(), 3) << k;  // unchanged
    EXPECT_EQ(l.words_in_file, 200) << k;
  }
}

}  // namespace
