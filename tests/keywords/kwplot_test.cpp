// The key-word plot list: the stored row, the list stream of every version
// the reader knows, grid rows with the overall row first, the row checks on
// bad input, and sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/StreamForms.h"
#include "keywords/KWPlot.h"
#include "results/StandardHeadings.h"

namespace qs {
namespace {

// The holder is declared before the list because the list takes its address when built, and
// members are destroyed in reverse order, so the holder outlives the list.
struct PlotFixture : ::testing::Test {
  TQSBaseHolder holder;
  TKWPlotList plots{&holder};

  // Hits are taken from the number of positions, so a row is consistent until a test changes one
  // of its fields. The overall row is not filled in here; tests that need it set it themselves.
  TKWPlotEntry& AddRow(const std::u16string& word, float keyness, std::vector<int32_t> positions,
                       int32_t entry_number = 0) {
    TKWPlot_entry_rec d;
    d.plot_keyness = keyness;
    d.dispersion = 0.5f;
    d.divisions = 8;
    d.words_in_file = 1000;
    d.hits = static_cast<int32_t>(positions.size());
    d.wd_entry_number = entry_number;
    d.w = holder.NewWordFromString(word);
    d.plot_positions = new TGeneralPlotDataList(1000, 8);
    for (int32_t p : positions) d.plot_positions->Add(p, u"");
    const int32_t r = plots.Add(std::make_unique<TKWPlotEntry>(&plots, d, false));
    return *plots.Row(r);
  }
};

TEST_F(PlotFixture, RowStreamsItsSixtyBytesThenWordAndPositions) {
  TKWPlotEntry& e = AddRow(u"CAT", 1.5f, {3, 9, 20, 40, 41, 500, 999}, 2);
  e.data.dispersion = 0.25f;
  e.data.link_tokens = 3;
  TQSMemoryStream s;
  ASSERT_TRUE(e.SaveToStream(s));
  // The numbers are spelled out as bytes, so a change in field order or width fails here even when
  // writer and reader still agree with each other.
  std::vector<uint8_t> expected = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x08, 0x00, 0x00, 0x00,
                                   0x03, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
  // Whatever the row holds after the listed bytes, up to byte 60, must be written as zero.
  expected.resize(60, 0);
  ASSERT_GE(s.Bytes().size(), 60u);
  EXPECT_EQ(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + 60), expected);

  s.Seek(0);
  TKWPlotEntry back(&plots, &holder);
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(back.MainWordOnly(), u"CAT");
  EXPECT_EQ(back.data.hits, 7);
  EXPECT_EQ(back.data.wd_entry_number, 2);
  ASSERT_NE(back.data.plot_positions, nullptr);
  EXPECT_EQ(back.data.plot_positions->Positions(), (std::vector<int32_t>{3, 9, 20, 40, 41, 500, 999}));
  // The reader must stop exactly at the end of what was written; in a list, one byte more or less
  // would put the next row out of step.
  EXPECT_EQ(s.Position(), s.Size());
}

TEST_F(PlotFixture, RowsWithUnusableDivisionsFail) {
  // Zero, a negative number and one past ten thousand are tried. Saving accepts them all, so the
  // refusal has to come from the reader.
  for (int32_t divisions : {0, -3, 10001}) {
    TKWPlotEntry& e = AddRow(u"X", 1, {1});
    e.data.divisions = divisions;
    TQSMemoryStream s;
    ASSERT_TRUE(e.SaveToStream(s));
    s.Seek(0);
    TKWPlotEntry back(&plots, &holder);
    EXPECT_FALSE(back.ReadFromStream(s)) << divisions;
  }
  // The position list's own divisions count too.
  TKWPlotEntry& e = AddRow(u"Y", 1, {1});
  // The row's own divisions stay at 8, so only the position list's 20000 can cause this refusal.
  e.data.plot_positions->divisions = 20000;
  TQSMemoryStream s;
  ASSERT_TRUE(e.SaveToStream(s));
  s.Seek(0);
  TKWPlotEntry back(&plots, &holder);
  EXPECT_FALSE(back.ReadFromStream(s));
}

TEST_F(PlotFixture, GridRowZeroIsTheOverallRowEverywhere) {
  AddRow(u"A", 3, {5});
  AddRow(u"B", 2, {6, 7});
  // The totals are set by hand: 3 hits, but a single position in the list. Column 5 showing 3
  // therefore comes from the hits field and not from counting positions.
  plots.OverallPlotEntry().data.hits = 3;
  plots.OverallPlotEntry().data.plot_positions->Add(5, u"");
  EXPECT_EQ(plots.NumericalData(5, 0).value, 3);
  EXPECT_EQ(plots.NumericalData(5, 1).value, 1);
  EXPECT_EQ(plots.NumericalData(5, 2).value, 2);
  EXPECT_EQ(plots.NumericalData(3, 1).value, 3);
  // Every grid row has its list, the last key word's too; nothing beyond.
  EXPECT_EQ(plots.PlotListOfRow(0), plots.OverallPlotEntry().data.plot_positions);
  ASSERT_NE(plots.PlotListOfRow(2), nullptr);
  // Grid row 2 is list row 1, the word B with its two positions.
  EXPECT_EQ(plots.PlotListOfRow(2)->Count(), 2);
  EXPECT_EQ(plots.PlotListOfRow(3), nullptr);
  EXPECT_EQ(plots.PlotListOfRow(-1), nullptr);
  // Here the index counts list rows from 0 without the overall row, unlike the grid: 1 is B, and 2
  // is past the end and gives an empty word.
  EXPECT_EQ(PlotEntryWord(plots, 1), u"B");
  EXPECT_EQ(PlotEntryWord(plots, 2), u"");

  plots.SetGridHeadings(plots.CopyOfBaseHeadings());
  int32_t row = 2;
  TGrid_data_rec cell = plots.DrawgridDataRec(1, row, kKWPlotGridKind);
  EXPECT_EQ(cell.text, u"B");
  row = 0;
  cell = plots.DrawgridDataRec(5, row, kKWPlotGridKind);
  EXPECT_TRUE(cell.is_numeric);
  EXPECT_EQ(cell.numbers.value, 3);
  row = 1;
  // The cell of column 6 carries the row's positions, where column 5 carries a number.
  cell = plots.DrawgridDataRec(6, row, kKWPlotGridKind);
  EXPECT_EQ(cell.plot_positions, (std::vector<int32_t>{5}));

  // The cursor starts at 0, the overall row, and each call moves it on by one. The column chosen
  // here, hits, supplies the frequency.
  plots.cloud_cursor = 0;
  plots.cloud_column = 5;
  EXPECT_EQ(plots.GetNextCloudDatum().freq, 3);
  const TWordFreqAndSourceNum second = plots.GetNextCloudDatum();
  EXPECT_EQ(second.word, u"A");
  // Source numbers count from 1 with the overall row first, so A in grid row 1 has source number
  // 2.
  EXPECT_EQ(second.source_num, 2);
}

TEST_F(PlotFixture, DefaultSortIsByKeyness) {
  AddRow(u"LOW", 1, {1});
  AddRow(u"HIGH", 9, {2});
  AddRow(u"MID", 5, {3});
  plots.SetSortAscending(0, false);
  // Column 3 is keyness and the row range includes both ends. With ascending off, the order is 9,
  // 5, 1.
  plots.DoASort(3, 0, plots.Count() - 1);
  EXPECT_EQ(plots.Row(0)->MainWordOnly(), u"HIGH");
  EXPECT_EQ(plots.Row(2)->MainWordOnly(), u"LOW");
  plots.EnsureAlphabeticalAscendingSort();
  EXPECT_EQ(plots.Row(0)->MainWordOnly(), u"HIGH");
  EXPECT_EQ(plots.Row(1)->MainWordOnly(), u"LOW");
  // In alphabetical order the words are HIGH, LOW, MID, so MID is found at row 2.
  EXPECT_EQ(plots.Find_Word(u"MID"), 2);
}

// A row as lists before version 15 stored it: 20 bytes.
struct OldRow : TKWPlotEntry {
  using TKWPlotEntry::TKWPlotEntry;
  // Five 4-byte values are written, without divisions or entry number, so the reader has to supply
  // both itself.
  bool SaveToStream(TQSStream& s) const override {
    s.WriteValue(data.plot_keyness);
    s.WriteValue(data.dispersion);
    s.WriteInt32(data.link_tokens);
    s.WriteInt32(data.words_in_file);
    s.WriteInt32(data.hits);
    TQSBaseHolder().WriteWord(s, data.w);
    // A new, empty position list is written whatever the hits field says, so the 4 hits read back
    // later come from the row and not from counting positions.
    return TGeneralPlotDataList(data.words_in_file, 8).SaveToStream(s);
  }
};

TEST_F(PlotFixture, ListStreamOfEachVersion) {
  AddRow(u"A", 3, {5}, 7);
  AddRow(u"B", 2, {6, 8}, 9);
  plots.words_in_file = 1000;
  plots.OverallPlotEntry().data.hits = 3;

  // Current: written at 22, numbers kept and reliable.
  TQSMemoryStream s;
  // A low version is set on purpose: saving must raise it, since the rows are written in the
  // current form.
  plots.SetVersionNumber(3);
  ASSERT_TRUE(plots.SaveToStream(s));
  EXPECT_GE(plots.GetVersionNumber(), 22);
  {
    s.Seek(0);
    TKWPlotList back(&holder);
    ASSERT_TRUE(back.ReadFromStream(s));
    EXPECT_TRUE(back.reliable_Kwlink_numbers);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Row(0)->data.wd_entry_number, 7);
    EXPECT_EQ(back.Row(1)->data.wd_entry_number, 9);
    EXPECT_TRUE(back.OverallPlotEntry().data.IsOverallEntry);
    EXPECT_EQ(back.OverallPlotEntry().data.hits, 3);
    EXPECT_EQ(s.Position(), s.Size());
  }

  // Version 16: the same rows with the version changed and no plot settings.
  std::vector<uint8_t> v16 = s.Bytes();
  const int32_t sixteen = 16;
  // The version number is overwritten in place, 12 bytes past the engine prefix. memcpy is used
  // because the spot in a byte vector need not be aligned for an int32_t.
  std::memcpy(v16.data() + kEnginePrefixSize + 12, &sixteen, 4);
  // The plot settings are the last 60 bytes; left in place, they would make the end-of-stream
  // check below fail.
  v16.resize(v16.size() - 60);
  {
    TQSMemoryStream in(v16);
    TKWPlotList back(&holder);
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_FALSE(back.reliable_Kwlink_numbers);
    ASSERT_EQ(back.Count(), 2);
    // The stored numbers 7 and 9 are not kept for this version: the rows are numbered 1 and 2 in
    // order, and the list is marked as not reliable.
    EXPECT_EQ(back.Row(0)->data.wd_entry_number, 1);
    EXPECT_EQ(back.Row(1)->data.wd_entry_number, 2);
    EXPECT_EQ(back.OverallPlotEntry().data.hits, 3);
    EXPECT_EQ(in.Position(), in.Size());
  }

  // Version 14: 20-byte rows, no overall row, numbers 0.
  TKWPlotList old(&holder);
  for (const char16_t* w : {u"C", u"D", u"E"}) {
    TKWPlot_entry_rec d;
    d.hits = 4;
    d.words_in_file = 50;
    // OldRow does not write this 5, so the row must come back with 0.
    d.wd_entry_number = 5;
    d.w = holder.NewWordFromString(w);
    old.Add(std::make_unique<OldRow>(&old, d, false));
  }
  old.SetVersionNumber(14);
  TQSMemoryStream s14;
  // The qualified call bypasses virtual dispatch, so the base list's writer runs and the version
  // stays 14. The rows are still written through OldRow's override.
  ASSERT_TRUE(old.TQSPlottingList::SaveToStream(s14));
  s14.Seek(0);
  TKWPlotList back(&holder);
  // Set to true beforehand so that the last check can tell a flag left alone from one the reader
  // cleared.
  back.reliable_Kwlink_numbers = true;
  ASSERT_TRUE(back.ReadFromStream(s14));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Row(2)->MainWordOnly(), u"E");
  EXPECT_EQ(back.Row(0)->data.divisions, 8);
  EXPECT_EQ(back.Row(0)->data.wd_entry_number, 0);
  EXPECT_EQ(back.Row(0)->data.hits, 4);
  EXPECT_TRUE(back.reliable_Kwlink_numbers);  // left as it was
}

}  // namespace
}  // namespace qs
