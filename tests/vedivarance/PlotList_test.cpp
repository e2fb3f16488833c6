// The vedivarance plot: rows, overall row, groupings, stepping between hits,
// cells, sorting and the streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/StreamForms.h"
#include "setstore7.h"
#include "tests/vedivarance/line_text_support.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/PlotList.h"

namespace qs::test {
namespace {

TChosenFileDetailsFullRec ChosenText(const std::u16string& name) {
  TChosenFileDetailsFullRec d;
  d.folder = u"/corpus";
  d.short_name = name;
  d.size = 1000;
  d.version = 2;
  d.contents = fc_UTF8;
  return d;
}

// A holder whose texts, search words and lines the test sets directly.
class Plot : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    SetDisplayWordsPerMillion(nd_per_thousand);
    NewHolder();
  }
  void AddText(const std::u16string& name, int32_t words) {
    THitlinerFilenamelist& files = holder->TextFilesWithSearchWord();
    const int32_t n = files.Count();
    files.Add(std::make_unique<THitlinerFilenameEntry>(&files, ChosenText(name + u".txt"), n));
    files.SetWordsInSourceFile(n, false, words);
  }
  void SearchWords(std::u16string_view typed) { holder->SearchWords().AddedSearchWords(typed); }
  // A line of text `file` (1-based) for search word `sw` at word number word_num.
  void AddLine(int32_t file, int32_t sw, int32_t word_num) {
    THitlinerEntryRec rec = MakeLineRec(u"before the hit cat and after it", u"cat", file, word_num);
    rec.base.sw_number = sw;
    List().AddLine(std::move(rec));
  }
  // Texts A (100 words, hits at 10 and 50) and B (200 words, a hit at 100).
  void Fixture() {
    AddText(u"A", 100);
    AddText(u"B", 200);
    SearchWords(u"cat");
    AddLine(1, 0, 10);
    AddLine(1, 0, 50);
    AddLine(2, 0, 100);
  }
  TConcPlotList& P() { return holder->ConcPlotList(); }
  std::vector<std::u16string> RowNames() {
    std::vector<std::u16string> out;
    for (int32_t r = 0; r < P().Count(); ++r) out.push_back(P().FilenameWithSW(P().Row(r)->data));
    return out;
  }
  static std::vector<int32_t> Positions(const TGeneralPlotDataList* l) { return l ? l->Positions() : std::vector<int32_t>{}; }
};

TEST_F(Plot, RowsPerTextAndTheOverallRow) {
  Fixture();
  ASSERT_TRUE(holder->ComputePlot(false));
  EXPECT_TRUE(holder->work_done.Plot_computed);
  TConcPlotList& p = P();
  ASSERT_EQ(p.Count(), 2);
  EXPECT_TRUE(p.overall_row_wanted);
  EXPECT_EQ(p.OverallCount(), 1);
  EXPECT_EQ(p.TotalRowCount(), 3);
  EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"cat A", u"cat B"}));

  const TVersion21PlotEntryRec& all = p.CPlotDatum(0);
  EXPECT_TRUE(all.IsOverallEntry);
  EXPECT_EQ(all.plot_filename, u"cat (Overall)");
  EXPECT_EQ(Positions(all.general_PlotEntryList.get()), (std::vector<int32_t>{20, 100, 100}));
  EXPECT_EQ(all.words_in_file, 300);
  EXPECT_EQ(all.general_PlotEntryList->words_in_file, 200);
  EXPECT_EQ(all.hits, 3);
  EXPECT_EQ(all.plot_file_number, -1);
  EXPECT_EQ(p.words_in_all_relevant_files, 300);
  EXPECT_EQ(p.words_in_largest_file, 200);

  const TVersion21PlotEntryRec& a = p.CPlotDatum(1);
  EXPECT_EQ(a.plot_file_number, 1);
  EXPECT_EQ(a.plot_search_word_number, 0);
  EXPECT_EQ(a.hits, 2);
  EXPECT_EQ(a.words_in_file, 100);
  EXPECT_EQ(Positions(a.general_PlotEntryList.get()), (std::vector<int32_t>{10, 50}));
  EXPECT_EQ(p.FullFilenameFromPlot(a), u"/corpus/A.txt");
  EXPECT_EQ(p.FullFilenameFromPlot(all), u"");
  EXPECT_FALSE(a.general_PlotEntryList->GetAPlot(0).context.empty());  // contexts kept by default
  // Hits per 1,000 words: 2 of 100 words.
  const TNumberDisplayAndSinglesRec n4 = p.NumericalData(4, 1);
  EXPECT_FLOAT_EQ(n4.value, 20.0f);
  EXPECT_EQ(n4.number_type, nd_per_thousand);
  EXPECT_EQ(n4.total, 100);
  EXPECT_FLOAT_EQ(p.NumericalData(0, 1).value, 2.0f);  // N is the grid row + 1
  EXPECT_FLOAT_EQ(p.NumericalData(2, 2).value, 200.0f);
  EXPECT_FLOAT_EQ(p.NumericalData(3, 0).value, 3.0f);

  // One text and one search word: no overall row.
  NewHolder();
  AddText(u"A", 100);
  SearchWords(u"cat");
  AddLine(1, 0, 10);
  ASSERT_TRUE(holder->ComputePlot(false));
  EXPECT_EQ(P().Count(), 1);
  EXPECT_FALSE(P().overall_row_wanted);
  EXPECT_EQ(P().OverallCount(), 0);
  EXPECT_EQ(P().CPlotDatum(0).plot_file_number, 1);
}

TEST_F(Plot, RowOrderAndNamesFollowTheChoice) {
  AddText(u"A", 100);
  AddText(u"B", 100);
  SearchWords(u"x/y");
  for (int32_t f : {1, 2})
    for (int32_t s : {0, 1}) AddLine(f, s, 5);
  holder->fSettings.PlotFilesBeforeSWs = 1;
  ASSERT_TRUE(holder->ComputePlot(false));
  EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"A x", u"A y", u"B x", u"B y"}));
  holder->fSettings.PlotFilesBeforeSWs = 0;
  ASSERT_TRUE(holder->ComputePlot(false));
  EXPECT_EQ(RowNames(), (std::vector<std::u16string>{u"x A", u"x B", u"y A", u"y B"}));
  EXPECT_EQ(P().CPlotDatum(0).plot_filename, u"Overall");  // several search words
}

TEST_F(Plot, TextsWithoutWordsAndLinesOutsideTheTextsMakeNoRow) {
  AddText(u"A", 100);
  AddText(u"Empty", 0);
  AddText(u"Unknown", -1);  // an unknown count is no words, not 1
  SearchWords(u"cat");
  AddLine(1, 0, 10);
  AddLine(2, 0, 3);
  AddLine(3, 0, 4);
  AddLine(9, 0, 5);   // no such text
  AddLine(0, 0, 5);   // no text number
  AddLine(1, 4, 5);   // no such search word
  ASSERT_TRUE(holder->ComputePlot(false));
  ASSERT_EQ(P().Count(), 1);
  EXPECT_EQ(P().Row(0)->data.plot_filename, u"A");
  EXPECT_EQ(P().OverallPlotEntry->data.hits, 1);
  EXPECT_EQ(P().words_in_all_relevant_files, 100);

  // No lines or no texts: False, the list emptied, not marked computed.
  NewHolder();
  SearchWords(u"cat");
  AddText(u"A", 100);
  EXPECT_FALSE(holder->ComputePlot(false));
  EXPECT_FALSE(holder->work_done.Plot_computed);
  // Lines but no search words: an error.
  NewHolder();
  AddText(u"A", 100);
  AddLine(1, 0, 10);
  EXPECT_THROW(holder->ComputePlot(false), std::runtime_error);
}

TEST_F(Plot, GroupedRows) {
  // Texts 0-2 in one group, text 3 in none; the two search words in one group.
  AddText(u"aaaaaaaaaa", 100);
  AddText(u"bbbbbbbbbb", 200);
  AddText(u"cccc", 400);
  AddText(u"dddd", 400);
  SearchWords(u"x/y");
  AddLine(1, 0, 10);
  AddLine(2, 1, 20);
  AddLine(4, 0, 30);
  holder->plot_options.file_groups = {{0, 1, 2, 7}};  // 7: no such text, ignored
  holder->plot_options.sw_groups = {{0, 1}};
  ASSERT_TRUE(holder->ComputePlot(true));
  ASSERT_EQ(P().Count(), 1);
  const TVersion21PlotEntryRec& g = P().Row(0)->data;
  EXPECT_EQ(g.plot_file_number, -2);
  EXPECT_EQ(g.plot_search_word_number, -2);
  EXPECT_EQ(g.hits, 2);
  EXPECT_EQ(g.words_in_file, 200);  // the largest text of the group with lines
  EXPECT_EQ(Positions(g.general_PlotEntryList.get()), (std::vector<int32_t>{20, 20}));  // 10 x 200/100, 20
  EXPECT_EQ(g.plot_filename, u"aaaaaaaaaa, bbbbbbbbbb");
  EXPECT_EQ(g.plot_sw_string, u"x, y");
  EXPECT_EQ(P().OverallPlotEntry->data.hits, 3);  // the line of text 3 counts in the overall row only

  // A label of 20 characters or more turns into the group's numbers at the next new name.
  AddLine(3, 0, 40);
  ASSERT_TRUE(holder->ComputePlot(true));
  ASSERT_EQ(P().Count(), 1);
  EXPECT_EQ(P().Row(0)->data.plot_filename, u"texts 1-3,8");
  EXPECT_EQ(P().Row(0)->data.words_in_file, 400);
}

TEST_F(Plot, LabelsAndNumberLists) {
  bool full = true;
  EXPECT_EQ(AddNameToPlotLabel(u"", u"a", full), u"a");
  EXPECT_FALSE(full);
  EXPECT_EQ(AddNameToPlotLabel(u"abc, d", u"b", full), u"abc, d");  // already inside
  EXPECT_FALSE(full);
  EXPECT_EQ(AddNameToPlotLabel(std::u16string(20, u'z'), u"b", full), std::u16string(20, u'z'));
  EXPECT_TRUE(full);
  EXPECT_EQ(AddNameToPlotLabel(std::u16string(19, u'z'), u"b", full), std::u16string(19, u'z') + u", b");
  EXPECT_FALSE(full);
  EXPECT_EQ(HumanAbbreviatedNumberListString({4, 0, 1, 2, 7, 8}, 1), u"1-3,5,8,9");
  EXPECT_EQ(HumanAbbreviatedNumberListString({}, 1), u"");
}

TEST_F(Plot, NearestHitAndStepping) {
  Fixture();
  ASSERT_TRUE(holder->ComputePlot(false));
  TConcPlotList& p = P();
  const TGeneralPlotDataList* a = p.PlotListOfRow(1);
  ASSERT_NE(a, nullptr);
  // Under 100 words the window is 0: only an exact hit.
  EXPECT_EQ(p.NearestContextWord(a, 99, 11, 500, 2).grid_row_number, 0);
  const TContextHitnumAndWordnum_rec exact = p.NearestContextWord(a, 99, 50, 500, 2);
  EXPECT_EQ(exact.grid_row_number, 2);
  EXPECT_EQ(exact.hitnum, 1);
  EXPECT_EQ(exact.wrdnum, 50);
  EXPECT_FALSE(exact.ctx.empty());
  // A window of 20: 30 is as far from 10 as from 50; the earlier wins.
  const TContextHitnumAndWordnum_rec tie = p.NearestContextWord(a, 2000, 30, 500, 2);
  EXPECT_EQ(tie.wrdnum, 10);
  // Not found: the remembered hit stays.
  EXPECT_EQ(p.NearestContextWord(a, 2000, 500, 500, 7).grid_row_number, 0);
  EXPECT_EQ(p.LastGoodContextHitnumAndWordNumRec.wrdnum, 10);

  // Fresh: +1 starts at row 0, hit 1.
  p.LastGoodContextHitnumAndWordNumRec = {};
  int32_t row = -5;
  EXPECT_EQ(p.NextGeneralPlotList(1, row), p.PlotListOfRow(0));
  EXPECT_EQ(row, 0);
  EXPECT_EQ(p.LastGoodContextHitnumAndWordNumRec.hitnum, 1);
  // Forward across the rows: overall 100, 100, then A 10, 50, then B 100, then none.
  std::vector<std::pair<int32_t, int32_t>> seen;
  while (const TGeneralPlotDataList* l = p.NextGeneralPlotList(1, row))
    seen.push_back({row, l->GetAPlot(p.LastGoodContextHitnumAndWordNumRec.hitnum).position});
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {1, 10}, {1, 50}, {2, 100}}));
  // Back from hit 0 of row 1 lands on the last hit of row 0.
  p.LastGoodContextHitnumAndWordNumRec = {u"", 2, 0, 10};
  ASSERT_EQ(p.NextGeneralPlotList(-1, row), p.PlotListOfRow(0));
  EXPECT_EQ(row, 0);
  EXPECT_EQ(p.LastGoodContextHitnumAndWordNumRec.hitnum, 2);
  // Back from hit 0 of row 0: nothing, hitnum -99.
  p.LastGoodContextHitnumAndWordNumRec = {u"", 1, 0, 20};
  EXPECT_EQ(p.NextGeneralPlotList(-1, row), nullptr);
  EXPECT_EQ(p.LastGoodContextHitnumAndWordNumRec.hitnum, kPlotHitOfPreviousRow);

  // The last grid row has its list when the overall row is shown.
  EXPECT_NE(p.PlotListOfRow(2), nullptr);
  EXPECT_EQ(p.PlotListOfRow(3), nullptr);
  EXPECT_EQ(p.PlotListOfRow(-1), nullptr);

  // Pixels to words.
  EXPECT_EQ(TQSPlottingList::WordNumFromPlotPixelPosition(a, false, 1000, 50, -200), 250);
  EXPECT_EQ(TQSPlottingList::WordNumFromPlotPixelPosition(p.PlotListOfRow(0), true, 1000, 50, 200), 50);
  EXPECT_EQ(TQSPlottingList::WordNumFromPlotPixelPosition(a, false, 1000, 50, 0), 0);
}

TEST_F(Plot, GridCells) {
  Fixture();
  ASSERT_TRUE(holder->ComputePlot(false));
  TConcPlotList& p = P();
  p.SetGridHeadings(p.CopyOfBaseHeadings());
  ASSERT_EQ(OfficialStandardNOfHeaders(lt_vedivarance_plot), 7);
  int32_t row = 1;
  TGrid_data_rec name = p.DrawgridDataRec(1, row, kPlotGridKind);
  EXPECT_EQ(name.text, u"cat A");
  TGrid_data_rec plot = p.DrawgridDataRec(6, row, kPlotGridKind);
  EXPECT_EQ(plot.cell_kind, gdk_plot);
  EXPECT_EQ(plot.plot_positions, (std::vector<int32_t>{10, 50}));
  EXPECT_EQ(plot.plot_contexts.size(), 2u);
  EXPECT_EQ(plot.second_text, u"cat A");
  EXPECT_EQ(plot.plot_words, 100);
  EXPECT_EQ(plot.plot_largest_words, 200);
  EXPECT_EQ(plot.plot_all_words, 300);
  TGrid_data_rec per = p.DrawgridDataRec(4, row, kPlotGridKind);
  EXPECT_FLOAT_EQ(per.numbers.value, 20.0f);
  // The overall row is filled by the list.
  row = 0;
  TGrid_data_rec overall = p.DrawgridDataRec(6, row, kPlotGridKind);
  EXPECT_EQ(overall.plot_positions, (std::vector<int32_t>{20, 100, 100}));
  EXPECT_EQ(overall.plot_words, 200);
  EXPECT_EQ(p.DrawgridDataRec(1, row, kPlotGridKind).text, u"cat (Overall)");
  EXPECT_FLOAT_EQ(p.DrawgridDataRec(2, row, kPlotGridKind).numbers.value, 300.0f);
  // Column 4's heading follows the number type.
  std::u16string heading;
  TGrid_data_rec h4;
  h4.heading_text = u"per 1,000";
  p.CheckedPPMFormatHeading(4, h4, heading);
  EXPECT_EQ(heading, TQSBaseLemmaMatchCapableList::HeadingWithNumberType(u"per 1,000", nd_per_thousand));
  // A row without words: column 4 has no number.
  p.Row(0)->data.words_in_file = 0;
  EXPECT_EQ(p.NumericalData(4, 1).value, kNoNumber);
}

TEST_F(Plot, SortKeys) {
  AddText(u"A", 100);
  AddText(u"B", 1000);
  AddText(u"C", 400);
  SearchWords(u"cat");
  AddLine(1, 0, 90);
  AddLine(2, 0, 10);
  AddLine(2, 0, 20);
  AddLine(3, 0, 200);
  ASSERT_TRUE(holder->ComputePlot(false));
  TConcPlotList& p = P();
  auto order = [&](int32_t key, bool ascending = true) {
    p.Set1Sort(0, key);
    p.SetSortAscending(0, ascending);
    p.DoASort(0, 0, p.Count() - 1);
    std::u16string out;
    for (int32_t r = 0; r < p.Count(); ++r) out += p.Row(r)->data.plot_filename;
    return out;
  };
  EXPECT_EQ(order(1), u"ACB");   // words
  EXPECT_EQ(order(2), u"ACB");   // hits 1, 1, 2 (stable)
  EXPECT_EQ(order(4), u"BCA");   // per 1,000: 2, 2.5, 10
  EXPECT_EQ(order(5), u"BCA");   // first hit: 1%, 50%, 90%
  EXPECT_EQ(order(6), u"BCA");   // last hit: 2%, 50%, 90%
  EXPECT_EQ(order(0, false), u"CBA");
  // Rows without words sort as -1, before every other.
  p.Row(2)->data.words_in_file = 0;
  EXPECT_EQ(p.SortValue(*p.Row(2), 4), -1.0);
  EXPECT_EQ(p.SortValue(*p.Row(2), 5), -1.0);
  EXPECT_EQ(p.HeaderColumnToSortNeeded(0, 4), 4);
  EXPECT_EQ(p.HeaderColumnToSortNeeded(0, 5), 3);
  p.SetSortAscending(0, true);
  EXPECT_EQ(p.HeaderColumnToSortNeeded(0, 6), 5);
  p.SetSortAscending(0, false);
  EXPECT_EQ(p.HeaderColumnToSortNeeded(0, 6), 6);
}

TEST_F(Plot, StreamRoundTripAndRebuiltOverallRow) {
  // Two search words in both texts: the rebuilt word total counts each text once.
  AddText(u"A", 100);
  AddText(u"B", 200);
  SearchWords(u"x/y");
  AddLine(1, 0, 10);
  AddLine(1, 1, 30);
  AddLine(2, 0, 100);
  AddLine(2, 1, 150);
  holder->plot_settings.plot_context_length = 77;
  ASSERT_TRUE(holder->ComputePlot(false));
  ASSERT_EQ(P().words_in_all_relevant_files, 300);
  TQSMemoryStream s;
  ASSERT_TRUE(P().SaveToStream(s));
  EXPECT_EQ(P().GetVersionNumber(), kPlotListVersion);
  std::vector<std::vector<int32_t>> saved;
  for (int32_t r = 0; r < P().Count(); ++r) saved.push_back(Positions(P().Row(r)->data.general_PlotEntryList.get()));
  const std::vector<std::u16string> names = RowNames();

  ASSERT_TRUE(s.Seek(0));
  holder->plot_settings.plot_context_length = 5;
  TConcPlotList back(holder.get(), 0);
  ASSERT_TRUE(back.ReadFromStream(s));
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_EQ(holder->plot_settings.plot_context_length, 77);
  ASSERT_EQ(back.Count(), 4);
  for (int32_t r = 0; r < back.Count(); ++r) {
    const TVersion21PlotEntryRec& d = back.Row(r)->data;
    const auto at = std::find(names.begin(), names.end(), back.FilenameWithSW(d));
    ASSERT_NE(at, names.end());
    const TVersion21PlotEntryRec& was = P().Row(static_cast<int32_t>(at - names.begin()))->data;
    EXPECT_EQ(d.Raw52(), was.Raw52());
    EXPECT_EQ(d.plot_sw_string, was.plot_sw_string);
    EXPECT_EQ(Positions(d.general_PlotEntryList.get()), saved[static_cast<size_t>(at - names.begin())]);
  }
  EXPECT_TRUE(back.OverallPlotEntry->data.IsOverallEntry);
  EXPECT_EQ(back.OverallPlotEntry->data.words_in_file, 300);
  back.RebuildOverallEntry();
  EXPECT_EQ(back.words_in_all_relevant_files, 300);
  EXPECT_EQ(back.words_in_largest_file, 200);
  EXPECT_TRUE(back.overall_row_wanted);
  EXPECT_EQ(back.OverallPlotEntry->data.hits, 4);
  EXPECT_EQ(Positions(back.OverallPlotEntry->data.general_PlotEntryList.get()),
            (std::vector<int32_t>{20, 60, 100, 150}));

  // Every short read of the list fails.
  TQSMemoryStream full;
  ASSERT_TRUE(P().SaveToStream(full));
  const std::vector<uint8_t>& bytes = full.Bytes();
  for (size_t cut : {bytes.size() - 1, bytes.size() - 60, bytes.size() / 2}) {
    TQSMemoryStream part(bytes.data(), cut);
    TConcPlotList l(holder.get(), 0);
    EXPECT_FALSE(l.ReadFromStream(part)) << cut;
  }
}

// Bytes of a row of the oldest layout.
std::vector<uint8_t> OldRow(float dispersion, int32_t hits, int32_t words, std::vector<int32_t> numbers,
                            const std::u16string& label, bool short_string) {
  TQSMemoryStream s;
  s.WriteValue(dispersion);
  s.WriteInt32(hits);
  s.WriteInt32(words);
  for (int32_t n : numbers) s.WriteInt32(n);
  if (short_string) {
    s.WriteByte(static_cast<uint8_t>(label.size()));
    for (char16_t c : label) s.WriteByte(static_cast<uint8_t>(c));
  } else {
    WriteAString(s, label);
  }
  TGeneralPlotDataList l(words < 0 ? -words : words, 3);
  l.Add(40, u"");
  l.Add(5, u"");
  l.SaveToStream(s);
  return s.Bytes();
}

TEST_F(Plot, RowsOfOldLists) {
  TConcPlotList list(holder.get(), 0);
  list.SetVersionNumber(14);
  {
    const std::vector<uint8_t> b = OldRow(0.5f, 2, -300, {3, 1}, u"A", false);
    TQSMemoryStream s(b);
    TVedivarancePlotEntry e(&list, holder.get());
    ASSERT_TRUE(e.ReadFromStream(s));
    EXPECT_EQ(e.data.words_in_file, 300);
    EXPECT_EQ(e.data.plot_file_number, 3);
    EXPECT_EQ(e.data.plot_search_word_number, 1);
    EXPECT_EQ(e.data.divisions, 8);
    EXPECT_FALSE(e.data.IsOverallEntry);
    EXPECT_EQ(Positions(e.data.general_PlotEntryList.get()), (std::vector<int32_t>{5, 40}));
  }
  {
    const std::vector<uint8_t> b = OldRow(0.5f, 2, 300, {}, u"Overall", false);
    TQSMemoryStream s(b);
    TVedivarancePlotEntry e(&list, holder.get());
    ASSERT_TRUE(e.ReadFromStream(s));
    EXPECT_EQ(e.data.plot_file_number, -1);
    EXPECT_TRUE(e.data.IsOverallEntry);
  }
  list.SetVersionNumber(11);
  {
    const std::vector<uint8_t> b = OldRow(0.5f, 2, 300, {}, u"short", true);
    TQSMemoryStream s(b);
    TVedivarancePlotEntry e(&list, holder.get());
    ASSERT_TRUE(e.ReadFromStream(s));
    EXPECT_EQ(e.data.plot_filename, u"short");
    // Cut anywhere: refused.
    for (size_t cut = 0; cut < b.size(); cut += 3) {
      TQSMemoryStream part(b.data(), cut);
      TVedivarancePlotEntry bad(&list, holder.get());
      EXPECT_FALSE(bad.ReadFromStream(part)) << cut;
    }
  }
  // Version 20: no search-word label is kept; with several search words the
  // row's name takes it from the holder.
  SearchWords(u"x/y");
  list.SetVersionNumber(20);
  TVersion21PlotEntryRec d;
  d.plot_filename = u"A";
  d.plot_search_word_number = 1;
  EXPECT_EQ(list.FilenameWithSW(d), u"y A");
  list.SetVersionNumber(22);
  EXPECT_EQ(list.FilenameWithSW(d), u"A");
}

TEST_F(Plot, ARunMakesThePlot) {
  NewHolder();
  ASSERT_TRUE(Run({Text("t.txt", "the black cat sat on the mat. And the black cat ate")}, u"cat"));
  ASSERT_TRUE(holder->work_done.Plot_computed);
  ASSERT_EQ(P().Count(), 1);
  const TVersion21PlotEntryRec& d = P().Row(0)->data;
  EXPECT_EQ(d.hits, 2);
  EXPECT_EQ(d.plot_filename, u"t");
  EXPECT_GT(d.words_in_file, 0);
  EXPECT_EQ(d.general_PlotEntryList->Count(), 2);
  EXPECT_FALSE(P().overall_row_wanted);
}

}  // namespace
}  // namespace qs::test
