/*
 * Searches short texts for a word, has the holder compute its patterns grid and checks the cells
 * against counts that can be done by hand. The grid has eleven columns for word positions 45 to
 * 55, with the search word at 50. Each column ranks its own words by frequency, so a row is not a
 * phrase. The tests call Run to find the lines, then Compute with the limits, then read rows
 * through Plist. The later ones take the same grid through drawing, cloud data, right-to-left
 * display and streaming.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/StreamForms.h"
#include "lemmatix.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/Patterns.h"

namespace qs::test {
namespace {

// Both cats have THE BLACK before them, which gives the counts of 2 in columns 3 to 5. The next
// word differs, SAT or ATE, and that alone makes a second row.
constexpr char kFixture[] = "the black cat sat on the mat. And the black cat ate";

class Patterns : public VedivaranceRig {
 protected:
  // Writes the limits straight into the holder's settings and recomputes from the lines Run left,
  // so one test can call it several times with different limits.
  void Compute(uint8_t min_length, uint16_t min_freq) {
    holder->fSettings.CollocMinLength = min_length;
    holder->fSettings.CollocMinFreq = min_freq;
    holder->ComputePatterns();
  }
  // A cast to a reference throws std::bad_cast if the holder keeps another list type, where a
  // pointer cast would give null.
  TPatternsList& Plist() { return dynamic_cast<TPatternsList&>(*holder->fPatternsList); }
  // "WORD freq" of each column of a row ("" for an empty cell).
  std::vector<std::u16string> RowCells(int32_t row) {
    std::vector<std::u16string> out;
    const TPatternEntry* e = Plist().Row(row);
    for (int32_t k = 0; k < kPatternColumns; ++k) {
      const int32_t f = e->data.freqs[static_cast<size_t>(k)];
      out.push_back(f ? e->WordOf(k) + u" " + rt::Utf8ToUtf16(std::to_string(f)) : e->WordOf(k));
    }
    return out;
  }
};

TEST_F(Patterns, EachPositionMostFrequentFirst) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  Compute(1, 1);
  ASSERT_EQ(Plist().Count(), 2);
  std::vector<std::u16string> row0 = RowCells(0);
  const std::u16string r1 = row0[6];
  // SAT and ATE both occur once at position 51, so either may rank first. The cell is masked
  // before the full comparison, and row 1 must hold the other word.
  EXPECT_TRUE(r1 == u"SAT 1" || r1 == u"ATE 1") << rt::Utf16ToUtf8(r1);
  row0[6] = u"*";
  EXPECT_EQ(row0, (std::vector<std::u16string>{u"THE 1", u"MAT 1", u"AND 1", u"THE 2", u"BLACK 2", u"CAT 2", u"*",
                                                u"ON 1", u"THE 1", u"MAT 1", u"AND 1"}));
  std::vector<std::u16string> row1 = RowCells(1);
  EXPECT_EQ(row1[6], r1 == u"SAT 1" ? u"ATE 1" : u"SAT 1");
  row1[6] = u"";
  EXPECT_EQ(row1, std::vector<std::u16string>(11));
  EXPECT_TRUE(holder->work_done.Patterns_computed);

  // Words must be longer than the minimum length: ON goes at 2.
  Compute(2, 1);
  EXPECT_EQ(Plist().Row(0)->WordOf(7), u"");
  EXPECT_EQ(Plist().Row(0)->WordOf(6).size(), 3u);
  // Minimum frequency 2: only the three columns of the search word's phrase.
  Compute(1, 2);
  // SAT and ATE occur once each, so with the limit at 2 nothing is left for a second row.
  ASSERT_EQ(Plist().Count(), 1);
  EXPECT_EQ(RowCells(0), (std::vector<std::u16string>{u"", u"", u"", u"THE 2", u"BLACK 2", u"CAT 2", u"", u"", u"",
                                                        u"", u""}));
}

TEST_F(Patterns, AWordAtFortyFourAndFortySixCountsOnceAtFortySix) {
  // With cat at 50, the words before it stand at 49 down to 44: w, z, y, dog, x, dog. Column 0 is
  // position 45, so the first dog lies just outside the grid and must not add to the count of the
  // second.
  ASSERT_TRUE(Run({Text("t.txt", "dog x dog y z w cat")}, u"cat"));
  Compute(0, 1);
  ASSERT_EQ(Plist().Count(), 1);
  const std::vector<std::u16string> cells = RowCells(0);
  EXPECT_EQ(cells[0], u"X 1");
  EXPECT_EQ(cells[1], u"DOG 1");
  EXPECT_EQ(std::count(cells.begin(), cells.end(), u"DOG 1"), 1);
}

TEST_F(Patterns, StopWordsAreCountedButNeverListed) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  const fs::path stops = Text("stops.txt", "the\n");
  SetLemmaMatchStopFilename(1, 2, rt::Utf8ToUtf16(stops.string()).c_str());
  SetLemmaMatchStopWanted(1, 2, 1);
  // Marked as not loaded, list 2 is read from the stop file named above when the patterns are
  // computed.
  rt::SetListLoaded(2, false);
  Compute(1, 1);
  // The stop list is shared by the whole process, so it is cleared and switched off before the
  // assertions, where a failed ASSERT would return early.
  ClearOne(1, 2);
  rt::SetListLoaded(2, false);
  SetLemmaMatchStopWanted(1, 2, 0);
  ASSERT_EQ(Plist().Count(), 2);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t k = 0; k < kPatternColumns; ++k) EXPECT_NE(Plist().Row(r)->WordOf(k), u"THE");
  // Column 3 had THE alone and is now empty, while BLACK stays in column 4: nothing moves in from
  // a neighbouring column.
  EXPECT_EQ(Plist().Row(0)->WordOf(4), u"BLACK");
  EXPECT_EQ(Plist().Row(0)->WordOf(3), u"");
}

TEST_F(Patterns, EmptyVedivaranceLeavesTheFlag) {
  NewHolder();
  holder->work_done.Patterns_computed = false;
  holder->ComputePatterns();
  EXPECT_EQ(holder->fPatternsList->Count(), 0);
  EXPECT_FALSE(holder->work_done.Patterns_computed);
}

TEST_F(Patterns, CellsCloudsAndMirroring) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  Compute(1, 1);
  TPatternsList& l = Plist();
  l.SetGridHeadings(l.CopyOfBaseHeadings());
  // Grid column 0 is the row number counted from 1, and columns 1 to 11 show positions 45 to 55,
  // so a position is the grid column plus 44.
  ASSERT_EQ(l.GridHeadings().Count(), 12);
  int32_t row = 0;
  TGrid_data_rec c = l.DrawgridDataRec(5, row, kPatternsGridKind);  // position 49
  EXPECT_EQ(c.text, u"BLACK");
  EXPECT_EQ(c.numbers.value, 2.0f);
  c = l.DrawgridDataRec(11, row, kPatternsGridKind);  // position 55
  EXPECT_EQ(c.text, u"AND");
  EXPECT_EQ(l.NumericalData(11, 0).value, 1.0f);
  EXPECT_EQ(l.NumericalData(0, 1).value, 2.0f);
  row = 1;
  c = l.DrawgridDataRec(5, row, kPatternsGridKind);
  EXPECT_EQ(c.text, u"");
  EXPECT_EQ(c.numbers.value, 0.0f);

  l.cloud_column = 6;  // position 50
  l.cloud_cursor = 0;
  TWordFreqAndSourceNum d = l.GetNextCloudDatum();
  EXPECT_EQ(d.word, u"CAT");
  EXPECT_EQ(d.freq, 2);
  EXPECT_EQ(d.source_num, 1);
  // The grid has two rows; an index past them gives a datum with frequency 0.
  EXPECT_EQ(l.GetOneCloudDatum(5).freq, 0);
  EXPECT_TRUE(l.CloudDataNeedsSorting());

  // Right to left: column 1 shows position 55, with its own number.
  holder->SetLCID(0x040D);
  // Mirroring turns grid column c into 12 - c: 1 becomes 11, which is position 55, and 7 becomes
  // 5, which is position 49.
  row = 0;
  c = l.DrawgridDataRec(1, row, kPatternsGridKind);
  EXPECT_EQ(c.text, u"AND");
  EXPECT_EQ(c.numbers.value, 1.0f);
  c = l.DrawgridDataRec(7, row, kPatternsGridKind);  // position 49
  EXPECT_EQ(c.text, u"BLACK");
  EXPECT_EQ(c.numbers.value, 2.0f);
  // Writing a word ignores the direction.
  l.Row(0)->SetAWordAsString(0, 0, u"NEW");
  EXPECT_EQ(l.Row(0)->WordOf(0), u"NEW");
}

TEST_F(Patterns, StreamRoundTripVersionTenAndCuts) {
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  Compute(1, 1);
  TPatternsList& l = Plist();
  // Two different numbers, 0 and 3, let the set below show that each row keeps its own.
  l.Row(1)->data.sw_number = 3;
  TQSMemoryStream s;
  ASSERT_TRUE(l.SaveToStream(s));
  const std::vector<uint8_t> bytes = s.Bytes();
  TPatternsList back(holder.get(), l.Signature());
  TQSMemoryStream in(bytes);
  ASSERT_TRUE(back.ReadFromStream(in));
  ASSERT_EQ(back.Count(), 2);
  std::set<int32_t> sws;
  for (int32_t r = 0; r < 2; ++r) {
    sws.insert(back.Row(r)->data.sw_number);
    const TPatternEntry* e = back.Row(r);
    // The order of the rows read back is not assumed. A nonzero count in column 0 picks out the
    // former first row, since the second has a word in column 6 alone.
    const TPatternEntry* o = l.Row(e->data.freqs[0] ? 0 : 1);
    for (int32_t k = 0; k < kPatternColumns; ++k) {
      EXPECT_EQ(e->WordOf(k), o->WordOf(k));
      EXPECT_EQ(e->data.freqs[static_cast<size_t>(k)], o->data.freqs[static_cast<size_t>(k)]);
    }
  }
  EXPECT_EQ(sws, (std::set<int32_t>{0, 3}));
  EXPECT_EQ(back.highest_freq, 2);

  // A version-10 row has no search-word number.
  TPatternsList old(holder.get(), l.Signature());
  old.SetVersionNumber(10);
  TQSMemoryStream e;
  ASSERT_TRUE(l.Row(0)->SaveToStream(e));
  std::vector<uint8_t> row = e.Bytes();
  // The search-word number is the last four bytes of a row, so cutting them off leaves the older
  // layout. The version of the list that owns the entry tells the reader which layout to expect.
  row.resize(row.size() - 4);
  TPatternEntry read(&old, holder.get());
  TQSMemoryStream row_in(row);
  ASSERT_TRUE(read.ReadFromStream(row_in));
  EXPECT_EQ(read.data.sw_number, 0);
  EXPECT_EQ(read.WordOf(4), u"BLACK");

  // Lengths 0, 5, 10 and so on, short of the full stream, must each fail, wherever the cut falls.
  for (size_t cut = 0; cut < bytes.size(); cut += 5) {
    TPatternsList part(holder.get(), l.Signature());
    TQSMemoryStream p(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_FALSE(part.ReadFromStream(p)) << cut;
  }
  // A word length beyond the bytes left is refused.
  std::vector<uint8_t> bad(44, 0);
  // The 44 zero bytes are eleven four-byte counts; the length after them, read as little-endian,
  // is 2147483647.
  const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  bad.insert(bad.end(), huge, huge + 4);
  TPatternEntry victim(&l, holder.get());
  TQSMemoryStream v(bad);
  EXPECT_FALSE(victim.ReadFromStream(v));
}

}  // namespace
}  // namespace qs::test
