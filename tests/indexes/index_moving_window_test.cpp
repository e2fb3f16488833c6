// The moving window over an index of three texts: windows per run, overlaps,
// the plot-data file and the report.
#include <string>
#include <vector>

#include "cats_index_fixture.h"
#include "engine/BaseStream.h"
#include "indexes/MovingWindow.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using namespace qs::test;

// Computes moving windows over a small index and checks spans, overlaps, the plot data and the
// text report against figures worked out by hand. The index tests open the fixture's index, call
// ComputeMovingWindow with a window length, a number of runs and words to leave out, then save and
// read the files back as bytes. Expected values depend on the order of the 15 tokens, so a change
// to the fixture's texts changes nearly all of them. The last two tests need no index: they feed
// the plot-data reader damaged streams and check the averaging and text-chunking helpers.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("im"));

class MovingWindowTest : public CatsIndexTest {
 protected:
  void SetUp() override {
    CatsIndexTest::SetUp();
    // The empty braces initialise the record, so no field handed to the settings is left
    // indeterminate.
    settings::TMovingWindowSettingsRec ms{};
    ms.value12 = 1;
    SetMovingWindowSettings(&ms);
  }
  // Turns the UTF-16LE file into a plain string by skipping the two-byte mark and keeping the low
  // byte of each unit. This is exact for ASCII text only, and an odd last byte is dropped.
  static std::string Report(const std::vector<uint8_t>& b) {
    std::string s;
    for (size_t i = 2; i + 1 < b.size(); i += 2) s += static_cast<char>(b[i]);
    return s;
  }
};

TEST_F(MovingWindowTest, WindowsOverlapsAndFiles) {
  TIndexHandler& x = Open();
  // Window length 5, two runs, no words left out.
  auto mw = x.ComputeMovingWindow(5, 2, {});
  ASSERT_TRUE(mw);
  const TMovingWindowPlotDataHolder& p = mw->PlotDataHolder;
  EXPECT_EQ(p.Total_Tokens, 15);
  // First and last token and number of types of each window; no empty
  // window follows one completed by the run's last token.
  EXPECT_EQ(p.Windows[0], (std::vector<TMovingWindowSpan>{{0, 4, 3}, {5, 9, 5}, {10, 14, 4}}));
  // Run 1 starts 2 tokens in, half the window length rounded down. Its last window has only tokens
  // 12 to 14 left, so it is kept short instead of being dropped.
  EXPECT_EQ(p.Windows[1], (std::vector<TMovingWindowSpan>{{2, 6, 5}, {7, 11, 5}, {12, 14, 3}}));
  ASSERT_EQ(p.OverlapValues[0].size(), 2u);
  // Dice coefficient over types: twice the shared types divided by the sum of both windows' types.
  // Windows 0 and 1 share CAT and SAT, so 2*2/(3+5) = 0.5; windows 1 and 2 give 2*2/(5+4) = 4/9.
  EXPECT_NEAR(p.OverlapValues[0][0], 0.5, 1e-6);
  EXPECT_NEAR(p.OverlapValues[0][1], 4.0 / 9, 1e-6);
  EXPECT_NEAR(p.OverlapMean[0], (0.5 + 4.0 / 9) / 2, 1e-6);
  EXPECT_NEAR(p.OverlapValues[1][0], 0.6, 1e-6);
  EXPECT_NEAR(p.OverlapValues[1][1], 0.75, 1e-6);
  // The newest window of run 0 (THE MAT THE CAT SAT) shares CAT and SAT
  // with the one before (RAN A CAT SAT ON).
  EXPECT_TRUE(mw->IsOverlapWord(2, 0, 1));
  // THE occurs in window 2 but not in window 1, so it is no overlap word.
  EXPECT_FALSE(mw->IsOverlapWord(2, 0, 0));
  EXPECT_FALSE(mw->IsOverlapWord(1, 0, 1));  // an older window is no longer held

  const TMovingWindowFNamesRec names{U16(Path("c_moving_window.txt").string()),
                                     U16(Path("c_moving_window.plotdata").string())};
  ASSERT_TRUE(mw->SaveToFiles(names));
  const std::vector<uint8_t> plot = FileBytes(Path("c_moving_window.plotdata"));
  EXPECT_EQ(plot.size(), 104u);
  // The data starts with 32-bit integers: number of runs, window length, total tokens.
  EXPECT_EQ(I32(plot, 0), 2);
  EXPECT_EQ(I32(plot, 4), 5);
  EXPECT_EQ(I32(plot, 8), 15);
  const std::vector<uint8_t> txt = FileBytes(Path("c_moving_window.txt"));
  ASSERT_GE(txt.size(), 2u);
  EXPECT_EQ(txt[0], 0xFF);
  EXPECT_EQ(txt[1], 0xFE);
  const std::string r = Report(txt);
  // Each row compares a window with the one before, one column per run, so three windows give two
  // rows. Calling rfind with position 0 tests for a prefix.
  EXPECT_EQ(r.rfind("FOR EXCEL\r\n1\t0.500\t0.600\r\n2\t0.444\t0.750\r\n\r\n", 0), 0u) << r;
  EXPECT_EQ(r.find("SECTION"), std::string::npos);
  // The report counts runs, windows and words from 1, so span 5 to 9 of run 0 prints as words 6-10
  // of run 1. "this" and "last" are the type counts of the window and its predecessor.
  EXPECT_NE(r.find("run 1, window 2, words 6-10\r\n\t(2 matches, this: 5, last: 3)"), std::string::npos) << r;
  // A run's first window has no predecessor, which the report marks with -1 and an overlap of
  // zero.
  EXPECT_NE(r.find("run 1, window 1, words 1-5\r\n\t(0 matches, this: 3, last: -1)\r\n"
                   "\tDice coefficient of overlap: 0.000"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("OVERLAPS: cat(1),sat(1)"), std::string::npos) << r;

  // The plot data reads back as written.
  TQSMemoryStream in(plot);
  // Built with zeros, so the run count checked below can only come from the stream.
  TMovingWindowPlotDataHolder back(0, 0);
  ASSERT_TRUE(back.ReadPlotDataFromStream(in));
  EXPECT_EQ(back.PlannedRuns, 2);
  EXPECT_EQ(back.OverlapValues, p.OverlapValues);
  EXPECT_EQ(back.OverlapMean, p.OverlapMean);
}

// The whole report, with grammar words left out, a section and runs whose
// windows end in every way: each window's lines are written while the next
// is counted and put together at the save, as the report always read.
TEST_F(MovingWindowTest, TheReportAsAWhole) {
  TIndexHandler& x = Open();
  // SAT still takes up a place in its window but no longer counts as a type. Windows 1 and 2 of
  // run 1 then have 2 and 4 types and share only CAT: 2*1/(2+4) = 0.333.
  auto mw = x.ComputeMovingWindow(5, 2, {u"SAT"});
  ASSERT_TRUE(mw);
  // Word 6 opens window 2 of run 1, hence the row "Second 6 2".
  mw->TryToAddSection(u"Second", 6);
  mw->ComputeTTest();
  const TMovingWindowFNamesRec names{U16(Path("w.txt").string()), U16(Path("w.plotdata").string())};
  ASSERT_TRUE(mw->SaveToFiles(names));
  const std::vector<uint8_t> txt = FileBytes(Path("w.txt"));
  // The two-byte mark plus 1720 units of two bytes. The size also catches a stray last byte, which
  // Report would drop.
  EXPECT_EQ(txt.size(), 3442u);
  // Of the four overlaps, only run 2's 0.500 counts as near; the far mean is (0.333 + 0.286 +
  // 0.667) / 3 = 0.429. The second excerpt of each window ends at the window's last word and
  // reaches back to at most 11 words in all.
  EXPECT_EQ(Report(txt),
            "FOR EXCEL\r\n"
            "1\t0.333\t0.500\r\n"
            "2\t0.286\t0.667\r\n"
            "\r\n"
            "SECTION\tWord #\tWindow #\r\n"
            "Second\t6\t2\r\n"
            "\r\n"
            "Mean near overlaps 0.500 (sd 0.000)\r\n"
            "Mean far overlaps 0.429 (sd 0.208)\r\n"
            "\r\n"
            "\r\n"
            "DETAILS\r\n"
            "********** Run 1 *****************\r\n"
            "Min overlap: 0.286\r\n"
            "Max overlap: 0.333\r\n"
            "Mean overlap: 0.310\r\n"
            "SD overlap: 0.034\r\n"
            "run 1, window 1, words 1-5\r\n"
            "\t(0 matches, this: 2, last: -1)\r\n"
            "\tDice coefficient of overlap: 0.000\r\n"
            "\t\t...the cat sat the cat......the cat sat the cat...\r\n"
            "OVERLAPS: \r\n"
            "OTHER: the(2),cat(2)\r\n"
            "run 1, window 2, words 6-10\r\n"
            "\t(1 matches, this: 4, last: 2)\r\n"
            "\tDice coefficient of overlap: 0.333\r\n"
            "\t\t...ran a cat sat on......the cat sat the cat ran a cat sat on...\r\n"
            "OVERLAPS: cat(1)\r\n"
            "OTHER: ran(1),a(1),on(1)\r\n"
            "run 1, window 3, words 11-15\r\n"
            "\t(1 matches, this: 3, last: 4)\r\n"
            "\tDice coefficient of overlap: 0.286\r\n"
            "\t\t...the mat the cat sat......cat ran a cat sat on the mat the cat sat...\r\n"
            "OVERLAPS: cat(1)\r\n"
            "OTHER: the(2),mat(1)\r\n"
            "********** END OF Run 1 *****************\r\n"
            "\r\n"
            "********** Run 2 *****************\r\n"
            "Min overlap: 0.500\r\n"
            "Max overlap: 0.667\r\n"
            "Mean overlap: 0.583\r\n"
            "SD overlap: 0.118\r\n"
            "run 2, window 1, words 3-7\r\n"
            "\t(0 matches, this: 4, last: -1)\r\n"
            "\tDice coefficient of overlap: 0.000\r\n"
            "\t\t...sat the cat ran a......the cat sat the cat ran a...\r\n"
            "OVERLAPS: \r\n"
            "OTHER: the(1),cat(1),ran(1),a(1)\r\n"
            "run 2, window 2, words 8-12\r\n"
            "\t(2 matches, this: 4, last: 4)\r\n"
            "\tDice coefficient of overlap: 0.500\r\n"
            "\t\t...cat sat on the mat......cat sat the cat ran a cat sat on the mat...\r\n"
            "OVERLAPS: the(1),cat(1)\r\n"
            "OTHER: on(1),mat(1)\r\n"
            "run 2, window 3, words 13-15\r\n"
            "\t(2 matches, this: 2, last: 4)\r\n"
            "\tDice coefficient of overlap: 0.667\r\n"
            "\t\t...the cat sat......cat ran a cat sat on the mat the cat sat...\r\n"
            "OVERLAPS: the(1),cat(1)\r\n"
            "OTHER: \r\n"
            "********** END OF Run 2 *****************\r\n"
            "\r\n");
  // Saved twice, the report is the same.
  ASSERT_TRUE(mw->SaveToFiles(names));
  // Saving must not use up the collected lines.
  EXPECT_EQ(FileBytes(Path("w.txt")), txt);
}

TEST_F(MovingWindowTest, GrammarWordsAndBadSettings) {
  TIndexHandler& x = Open();
  auto mw = x.ComputeMovingWindow(5, 1, {u"the", u"cat"});
  ASSERT_TRUE(mw);
  const TMovingWindowFNamesRec names{U16(Path("g.txt").string()), U16(Path("g.plotdata").string())};
  ASSERT_TRUE(mw->SaveToFiles(names));
  const std::string r = Report(FileBytes(Path("g.txt")));
  // The bracket matters: left-out words still appear in the excerpts, but must not be listed with
  // a count.
  EXPECT_EQ(r.find("the("), std::string::npos) << r;
  EXPECT_EQ(r.find("cat("), std::string::npos) << r;
  EXPECT_NE(r.find("sat("), std::string::npos) << r;
  // A zero window length or run count yields no object and leaves a failure message.
  EXPECT_FALSE(x.ComputeMovingWindow(0, 2, {}));
  EXPECT_FALSE(x.ComputeMovingWindow(5, 0, {}));
  EXPECT_FALSE(rt::FailureMessage().empty());
}

TEST(PlotDataTest, ShortOrOversizedCountsAreRefused) {
  TMovingWindowPlotDataHolder h(5, 2);
  h.OverlapValues = {{0.5f, 0.25f}, {0.75f}};
  h.Sections_Info = {{u"INTRO", 0}};
  TQSMemoryStream out;
  ASSERT_TRUE(h.SavePlotDataToStream(out));
  const std::vector<uint8_t> b = out.Bytes();
  // Cuts the stream at 4-byte steps; prefixes lacking eight bytes or fewer are not tried.
  for (size_t cut = 0; cut + 8 < b.size(); cut += 4) {
    TQSMemoryStream in(std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut)));
    TMovingWindowPlotDataHolder r(0, 0);
    EXPECT_FALSE(r.ReadPlotDataFromStream(in)) << cut;
  }
  // Overwrites one integer at a time with the largest 32-bit value; offset 0 is the run count. The
  // reader must return false instead of trying to read that many entries.
  for (size_t at : {size_t{0}, size_t{28}, size_t{76}}) {
    std::vector<uint8_t> bad = b;
    PutI32(bad, at, 0x7FFFFFFF);
    TQSMemoryStream in(bad);
    TMovingWindowPlotDataHolder r(0, 0);
    EXPECT_FALSE(r.ReadPlotDataFromStream(in)) << at;
  }
  TQSMemoryStream in(b);
  TMovingWindowPlotDataHolder r(0, 0);
  ASSERT_TRUE(r.ReadPlotDataFromStream(in));
  EXPECT_EQ(r.Sections_Info, h.Sections_Info);
}

TEST(MovingWindowTextTest, MeansAndChunks) {
  // No values give zeros, and a single value has no spread. For 1 and 3 the squared deviations sum
  // to 2 and are divided by n - 1 = 1, giving the square root of 2.
  EXPECT_EQ(MeanAndSD({}), (std::pair<float, float>{0, 0}));
  EXPECT_EQ(MeanAndSD({0.5f}), (std::pair<float, float>{0.5f, 0}));
  EXPECT_NEAR(MeanAndSD({1, 3}).second, std::sqrt(2.0), 1e-6);
  std::u16string items;
  // 40 items of 7 characters and 39 commas make 319 characters, so pieces of at most 120 need at
  // least three.
  for (int i = 0; i < 40; ++i) items += (i ? u"," : u"") + std::u16string(u"word(1)");
  const std::u16string c = StringInNCharacterChunks(items, 120);
  size_t start = 0, pieces = 0;
  // Walks the tab-separated pieces. The end of the string closes the last one, and start then
  // passes the size, which ends the loop; a trailing tab would count as an extra empty piece.
  for (size_t tab = c.find(u'\t'); start <= c.size(); tab = c.find(u'\t', start)) {
    if (tab == std::u16string::npos) tab = c.size();
    EXPECT_LE(tab - start, 120u);
    ++pieces;
    start = tab + 1;
  }
  EXPECT_EQ(pieces, 3u);
}

}  // namespace
}  // namespace qs
