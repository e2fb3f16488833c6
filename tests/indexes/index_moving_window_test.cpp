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

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("im"));

class MovingWindowTest : public CatsIndexTest {
 protected:
  void SetUp() override {
    CatsIndexTest::SetUp();
    settings::TMovingWindowSettingsRec ms{};
    ms.value12 = 1;
    SetMovingWindowSettings(&ms);
  }
  static std::string Report(const std::vector<uint8_t>& b) {
    std::string s;
    for (size_t i = 2; i + 1 < b.size(); i += 2) s += static_cast<char>(b[i]);
    return s;
  }
};

TEST_F(MovingWindowTest, WindowsOverlapsAndFiles) {
  TIndexHandler& x = Open();
  auto mw = x.ComputeMovingWindow(5, 2, {});
  ASSERT_TRUE(mw);
  const TMovingWindowPlotDataHolder& p = mw->PlotDataHolder;
  EXPECT_EQ(p.Total_Tokens, 15);
  struct W {
    int32_t first, last;
    size_t types;
    bool operator==(const W&) const = default;
  };
  auto windows = [&](int run) {
    std::vector<W> out;
    for (const TMovingWindowRec& w : p.Windows[static_cast<size_t>(run)])
      out.push_back({w.Window_started, w.window_ended, w.wordnums.size()});
    return out;
  };
  // No empty window follows one completed by the run's last token.
  EXPECT_EQ(windows(0), (std::vector<W>{{0, 4, 3}, {5, 9, 5}, {10, 14, 4}}));
  EXPECT_EQ(windows(1), (std::vector<W>{{2, 6, 5}, {7, 11, 5}, {12, 14, 3}}));
  ASSERT_EQ(p.OverlapValues[0].size(), 2u);
  EXPECT_NEAR(p.OverlapValues[0][0], 0.5, 1e-6);
  EXPECT_NEAR(p.OverlapValues[0][1], 4.0 / 9, 1e-6);
  EXPECT_NEAR(p.OverlapMean[0], (0.5 + 4.0 / 9) / 2, 1e-6);
  EXPECT_NEAR(p.OverlapValues[1][0], 0.6, 1e-6);
  EXPECT_NEAR(p.OverlapValues[1][1], 0.75, 1e-6);
  EXPECT_TRUE(mw->IsOverlapWord(1, 0, 1));   // CAT in windows 0 and 1
  EXPECT_FALSE(mw->IsOverlapWord(1, 0, 0));  // THE not in window 1
  EXPECT_EQ(mw->WindowResultsAsText(0, 1, 5, 3).substr(0, 27), u"run 1, window 2, words 6-10");
  EXPECT_NE(mw->WindowResultsAsText(0, 0, 3, -1).find(u"overlap: 0.000"), std::u16string::npos);

  const TMovingWindowFNamesRec names{U16(Path("c_moving_window.txt").string()),
                                     U16(Path("c_moving_window.plotdata").string())};
  ASSERT_TRUE(mw->SaveToFiles(names));
  const std::vector<uint8_t> plot = FileBytes(Path("c_moving_window.plotdata"));
  EXPECT_EQ(plot.size(), 104u);
  EXPECT_EQ(I32(plot, 0), 2);
  EXPECT_EQ(I32(plot, 4), 5);
  EXPECT_EQ(I32(plot, 8), 15);
  const std::vector<uint8_t> txt = FileBytes(Path("c_moving_window.txt"));
  ASSERT_GE(txt.size(), 2u);
  EXPECT_EQ(txt[0], 0xFF);
  EXPECT_EQ(txt[1], 0xFE);
  const std::string r = Report(txt);
  EXPECT_EQ(r.rfind("FOR EXCEL\r\n1\t0.500\t0.600\r\n2\t0.444\t0.750\r\n\r\n", 0), 0u) << r;
  EXPECT_EQ(r.find("SECTION"), std::string::npos);
  EXPECT_NE(r.find("OVERLAPS: cat(1),sat(1)"), std::string::npos) << r;

  // The plot data reads back as written.
  TQSMemoryStream in(plot);
  TMovingWindowPlotDataHolder back(0, 0);
  ASSERT_TRUE(back.ReadPlotDataFromStream(in));
  EXPECT_EQ(back.PlannedRuns, 2);
  EXPECT_EQ(back.OverlapValues, p.OverlapValues);
  EXPECT_EQ(back.OverlapMean, p.OverlapMean);
}

TEST_F(MovingWindowTest, GrammarWordsAndBadSettings) {
  TIndexHandler& x = Open();
  auto mw = x.ComputeMovingWindow(5, 1, {u"the", u"cat"});
  ASSERT_TRUE(mw);
  for (const TMovingWindowRec& w : mw->PlotDataHolder.Windows[0])
    for (const auto& [type, count] : w.wordnums) EXPECT_GT(type, 1u);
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
  for (size_t cut = 0; cut + 8 < b.size(); cut += 4) {
    TQSMemoryStream in(std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut)));
    TMovingWindowPlotDataHolder r(0, 0);
    EXPECT_FALSE(r.ReadPlotDataFromStream(in)) << cut;
  }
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
  EXPECT_EQ(MeanAndSD({}), (std::pair<float, float>{0, 0}));
  EXPECT_EQ(MeanAndSD({0.5f}), (std::pair<float, float>{0.5f, 0}));
  EXPECT_NEAR(MeanAndSD({1, 3}).second, std::sqrt(2.0), 1e-6);
  std::u16string items;
  for (int i = 0; i < 40; ++i) items += (i ? u"," : u"") + std::u16string(u"word(1)");
  const std::u16string c = StringInNCharacterChunks(items, 120);
  size_t start = 0, pieces = 0;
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
