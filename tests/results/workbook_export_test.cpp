// The workbook export, read back by openpyxl: the title merged over A1:G3,
// headings on row 5, numbers as numbers in their column's format, columns
// left out leaving their place empty, column totals, the plot sheet and its
// column cap, valid sheet names, and a failed save that keeps the old file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "export_list_fixture.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using test::DumpWorkbook;
using test::ExportDir;
using test::ExportHolder;
using test::ExportList;
using test::ReadBytes;

// The tests fill small lists in memory, save them through a holder as .xlsx files in a directory
// of their own, and look for whole lines in what DumpWorkbook returns. A cell's line reads
// sheet!cell=value|number format|type, with s for text and n for numbers; an empty cell shows no
// value, General and n. The fixture's list serves the plain cases, while subclasses turn column 2
// into a plot or a timeline by changing the cell record the export draws on. The tool number and
// the characters saved per entry are process-wide, so they are set before the save that depends on
// them.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("wb"));

// The added line break ties the match to the end of a line: "sheets: Textorium word list" fails
// when "|positions" follows, so it also proves that there is no second sheet.
bool Has(const std::string& dump, const std::string& line) { return dump.find(line + "\n") != std::string::npos; }

class WorkbookExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::SetCurrentTool(0);
    list_.Headings({u"N", u"Word", u"Freq."});
    TGridHeaderList& h = list_.GridHeadings();
    // Headings are counted from 0, so this is Freq., the column whose total the totals test
    // expects in C4.
    h.Get(2)->carries_totals = true;
    h.Get(1)->kind = 4;
    list_.AddRow(u"the", 5);
    // A sheet is stored as XML, where < and & must be escaped; this word shows that they come back
    // as typed.
    list_.AddRow(u"a<b>&c", 2);
  }
  // The list takes the holder's address, so the holder is declared first: it is built before the
  // list and destroyed after it.
  ExportHolder holder_;
  ExportList list_{&holder_};
  ExportDir dir_;
};

// Without totals the headings stand on row 5 and the data starts on row 6, so the two words land
// on rows 6 and 7. Column A holds the row number, counted from 1.
TEST_F(WorkbookExportTest, ListWithTitleHeadingsAndNumbers) {
  const std::string path = dir_.Utf8("list.xlsx");
  ASSERT_TRUE(holder_.SaveListAsExcel(&list_, dir_.File("list.xlsx")));
  const std::string d = DumpWorkbook(path, "1!A1 1!A5 1!B5 1!C5 1!A6 1!B6 1!C6 1!B7 1!C7");
  EXPECT_TRUE(Has(d, "sheets: Textorium word list")) << d;
  EXPECT_TRUE(Has(d, "merged 1: A1:G3")) << d;
  EXPECT_TRUE(Has(d, "1!A1=Textorium Tools: word list|@|s")) << d;
  EXPECT_TRUE(Has(d, "1!C5=Freq.|@|s")) << d;
  EXPECT_TRUE(Has(d, "1!A6=1|#,##0|n")) << d;
  EXPECT_TRUE(Has(d, "1!B6=the|General|s")) << d;
  EXPECT_TRUE(Has(d, "1!C6=5|#,##0|n")) << d;
  EXPECT_TRUE(Has(d, "1!B7=a<b>&c|General|s")) << d;
  EXPECT_TRUE(Has(d, "1!C7=2|#,##0|n")) << d;
}

TEST_F(WorkbookExportTest, ChosenColumnsKeepTheirPlaceAndTotalsGoOnRowFour) {
  // The totals must be computed before the save. The Freq. values 5 and 2 give the 7 in C4, and
  // the total row moves the first data row from 6 to 7.
  list_.ComputeColumnTotals();
  // Columns are chosen by index from 0: N and Freq. stay, Word goes. Freq. still lands in C, not
  // B, and B4 keeps its label although column B is otherwise left empty.
  holder_.SetExportSelection({}, {0, 2});
  const std::string path = dir_.Utf8("cols.xlsx");
  ASSERT_TRUE(holder_.SaveListAsExcel(&list_, dir_.File("cols.xlsx")));
  const std::string d = DumpWorkbook(path, "1!A1 1!B4 1!C4 1!A6 1!B6 1!C6 1!B7 1!C7");
  EXPECT_TRUE(Has(d, "1!A1=word list (with column totals)|@|s")) << d;
  EXPECT_TRUE(Has(d, "1!B4=Total: |General|s")) << d;
  EXPECT_TRUE(Has(d, "1!C4=7|#,##0.00|n")) << d;
  EXPECT_TRUE(Has(d, "1!A6=N|@|s")) << d;  // headings one row lower after a total row
  EXPECT_TRUE(Has(d, "1!C6=Freq.|@|s")) << d;
  EXPECT_TRUE(Has(d, "1!B6=|General|n")) << d;
  EXPECT_TRUE(Has(d, "1!B7=|General|n")) << d;
  EXPECT_TRUE(Has(d, "1!C7=5|#,##0|n")) << d;
}

// A list whose column 2 holds plot positions.
class PlotList : public ExportList {
 public:
  using ExportList::ExportList;
  // The base class fills the record first; then just the data cells of column 2 are changed, so
  // headings and the other columns pass through as they are. The positions are read at each call,
  // which lets a test change them between two saves.
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override {
    TGrid_data_rec c = ExportList::DrawgridDataRec(column, row, grid_kind);
    if (c.cell_in_data && c.true_col == 2) {
      c.cell_kind = gdk_plot;
      c.is_numeric = false;
      c.text = u"plot of " + Get(c.data_row)->MainWordOnly();
      c.plot_positions = positions;
    }
    return c;
  }
  std::vector<int32_t> positions;
};

TEST_F(WorkbookExportTest, PlotPositionsGoToASecondSheetUpToTheLastColumn) {
  PlotList plots(&holder_);
  plots.Headings({u"N", u"Word", u"Plot"});
  plots.AddRow(u"x", 0);
  plots.positions = {10, 20, 30};
  const std::string path = dir_.Utf8("plot.xlsx");
  ASSERT_TRUE(holder_.SaveListAsExcel(&plots, dir_.File("plot.xlsx")));
  std::string d = DumpWorkbook(path, "2!A7 2!B7 2!C7 2!D7 2!E7 2!F7 2!C4");
  EXPECT_TRUE(Has(d, "sheets: Textorium word list|positions")) << d;
  EXPECT_TRUE(Has(d, "2!A7=1|General|n")) << d;
  EXPECT_TRUE(Has(d, "2!B7=plot of x|General|s")) << d;
  // Positions run rightwards from column C, so 10, 20 and 30 fill C7 to E7 and F7 stays empty.
  EXPECT_TRUE(Has(d, "2!C7=10|General|n")) << d;
  EXPECT_TRUE(Has(d, "2!E7=30|General|n")) << d;
  EXPECT_TRUE(Has(d, "2!F7=|General|n")) << d;
  EXPECT_TRUE(Has(d, "2!C4=Positions|@|s")) << d;
  // C to V is twenty columns, so the heading's merged area is wider than the three positions below
  // it.
  EXPECT_TRUE(Has(d, "merged 2: C4:V4")) << d;
  EXPECT_TRUE(Has(d, "active: 0")) << d;

  // A sheet ends at column XFD, the 16384th. Two columns go to the number and the text, so 16382
  // of the 20000 positions fit and the save still succeeds without the rest.
  plots.positions.assign(20000, 7);
  ASSERT_TRUE(holder_.SaveListAsExcel(&plots, dir_.File("plot.xlsx")));
  d = DumpWorkbook(path, "2!XFD7");
  EXPECT_TRUE(Has(d, "max_column 2: 16384")) << d;
  EXPECT_TRUE(Has(d, "2!XFD7=7|General|n")) << d;
}

// A vedivarance-type list whose title note follows a switch.
class SentenceList : public ExportList {
 public:
  explicit SentenceList(TQSBaseHolder* h) : ExportList(h, lt_vedivarance) {}
  bool SentenceOnlyExport() const override { return sentence_only; }
  bool sentence_only = false;
};

TEST_F(WorkbookExportTest, VedivaranceTitleNoteSaysSentencesOnlyWhenTheListAsks) {
  SentenceList lines(&holder_);
  lines.Headings({u"N", u"Line"});
  lines.AddRow(u"a line", 0);
  // The setting outlives the test, so the old value is kept here and put back at the end.
  const int32_t was = GetConcCharactersForTextOnly();
  SetConcCharactersForTextOnly(120);
  const std::string path = dir_.Utf8("lines.xlsx");
  ASSERT_TRUE(holder_.SaveListAsExcel(&lines, dir_.File("lines.xlsx")));
  // The note goes in H3, just right of the merged title, which ends at column G.
  EXPECT_TRUE(Has(DumpWorkbook(path, "1!H3"), "1!H3=(120 characters saved per entry)|General|s"));
  lines.sentence_only = true;
  ASSERT_TRUE(holder_.SaveListAsExcel(&lines, dir_.File("lines.xlsx")));
  EXPECT_TRUE(Has(DumpWorkbook(path, "1!H3"), "1!H3=(whole sentences only)|General|s"));
  SetConcCharactersForTextOnly(was);
}

// A list whose column 2 is a timeline over three periods.
class TimelineCells : public ExportList {
 public:
  using ExportList::ExportList;
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override {
    TGrid_data_rec c = ExportList::DrawgridDataRec(column, row, grid_kind);
    if (c.cell_in_data && c.true_col == 2) {
      c.cell_kind = gdk_timeline;
      c.is_numeric = false;
      c.text = Get(c.data_row)->MainWordOnly();
      // One value for each of the three periods, the same for each row; the 0 stands for a period
      // without hits.
      c.plot_positions = {4, 0, 9};
    }
    return c;
  }
  std::vector<std::u16string> TimeLineDataDateHeaders() const override { return {u"1990", u"1991", u"1992"}; }
  std::vector<uint32_t> TimeLineDataPeriodWords() const override { return {1000, 0, 2500}; }
};

// Periods start at column D: names on row 1, word counts on row 2, data from row 3. The three
// periods therefore take D to F, and G must have neither a value nor a width.
TEST_F(WorkbookExportTest, TimelineSheetHeadsEachPeriodWithItsWordsInAWideColumn) {
  TimelineCells timeline(&holder_);
  timeline.Headings({u"N", u"Word", u"Timeline"});
  timeline.AddRow(u"cat", 0);
  const std::string path = dir_.Utf8("timeline.xlsx");
  ASSERT_TRUE(holder_.SaveListAsExcel(&timeline, dir_.File("timeline.xlsx")));
  const std::string d = DumpWorkbook(path, "2!D1 2!D2 2!E2 2!F1 2!F2 2!G2 2!C2 2!B3 2!D3 2!F3 2!D:width 2!F:width 2!G:width");
  EXPECT_TRUE(Has(d, "sheets: Textorium word list|timeline")) << d;
  EXPECT_TRUE(Has(d, "2!D1=1990|General|s")) << d;
  EXPECT_TRUE(Has(d, "2!D2=1000|General|n")) << d;
  // A period of 0 words is written as the number 0, not left empty, so it can be told from a
  // column with no period.
  EXPECT_TRUE(Has(d, "2!E2=0|General|n")) << d;
  EXPECT_TRUE(Has(d, "2!F1=1992|General|s")) << d;
  EXPECT_TRUE(Has(d, "2!F2=2500|General|n")) << d;
  EXPECT_TRUE(Has(d, "2!G2=|General|n")) << d;
  EXPECT_TRUE(Has(d, "2!C2=words|General|s")) << d;
  EXPECT_TRUE(Has(d, "2!B3=cat|General|s")) << d;  // data row 1 on sheet row 1 + 2
  EXPECT_TRUE(Has(d, "2!F3=9|#,##0|n")) << d;
  // 144 characters, as the file stores them (with the writer's padding).
  EXPECT_TRUE(Has(d, "2!D width=144.711")) << d;
  EXPECT_TRUE(Has(d, "2!F width=144.711")) << d;
  EXPECT_TRUE(Has(d, "2!G width=none")) << d;
}

TEST_F(WorkbookExportTest, FailedSaveKeepsTheOldFile) {
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
  // saves begin.
  std::ofstream(dir_.Utf8("old.xlsx"), std::ios::binary) << "old";
  ASSERT_TRUE(holder_.SaveListAsExcel(&list_, dir_.File("missing/new.xlsx")) == false);
  EXPECT_FALSE(rt::FailureMessage().empty());
  // A directory under the target's name makes the second save fail at a path that exists, where
  // the first failed for want of a parent directory.
  std::filesystem::create_directories(dir_.Utf8("taken.xlsx"));
  EXPECT_FALSE(holder_.SaveListAsExcel(&list_, dir_.File("taken.xlsx")));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Utf8("taken.xlsx")));
  EXPECT_EQ(ReadBytes(dir_.Utf8("old.xlsx")), "old");
  // The two entries are old.xlsx and taken.xlsx: neither failed save may leave a partial or
  // temporary file behind.
  EXPECT_EQ(dir_.EntryCount(), 2u);
}

}  // namespace
}  // namespace qs
