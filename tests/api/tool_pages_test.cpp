// Tool pages and list loading: the line-count and progress callbacks (with
// percentages in 64 bits and a stop request cancelling only that load), the
// loaded flags and messages, the pages' grid operations and menu fitting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "api/ToolPages.h"
#include "engine/Progress.h"
#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"

namespace qs {
namespace {

// Exercises list loading and the page, grid and menu handling, reading results back mostly from
// process-wide state: the progress record, the loaded flags, the stop state and the yield
// callback. The fixture resets that state and writes a list of 1000 words. The loading tests first
// set a file name for a kind of list, then load that kind, so the name has to be in place before
// the load. The remaining tests build their own page lists, though their progress messages still
// land in the shared record.
tProgressParams Progress() {
  tProgressParams p{};
  GetProgressParams(&p);
  return p;
}

class ToolPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseUniqueSettingsBlock("tp");
    SetupSetstoreSharing();
    rt::SetCurrentTool(0);
    rt::SetStopState(0);
    // Empties kinds 0 to 3 for tool 0, so that a word left by an earlier test can't satisfy Found.
    for (uint8_t k = 0; k < 4; ++k) ClearOne(0, k);
    // The process id keeps test programs running at once from sharing one list file.
    path_ = "/tmp/qs_tool_pages_" + std::to_string(::getpid()) + ".txt";
    std::ofstream f(path_);
    for (int i = 0; i < 1000; ++i) f << "word" << i << "\n";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    // The callback may still hold a pointer to a counter on a finished test's stack, so it must
    // not outlive the test.
    rt::SetYieldProc(nullptr, nullptr);
    rt::SetStopState(0);
  }
  bool Found(const char* word, uint8_t kind) {
    const std::u16string w = rt::Utf8ToUtf16(word);
    return FoundInTheList(0, w.c_str(), 1, kind) != nullptr;
  }
  std::string path_;
};

TEST_F(ToolPagesTest, StopListLoadsWithProgressAndTheLoadedFlag) {
  SetLemmaMatchStopFilename(0, 2, rt::Utf8ToUtf16(path_).c_str());
  ASSERT_TRUE(LoadLemmaMatchStopList(2));
  EXPECT_TRUE(rt::ListLoaded(2));
  // Either case will do, as the test doesn't fix how the list stores its words.
  EXPECT_TRUE(Found("WORD999", 2) || Found("word999", 2));
  EXPECT_GE(LibraryToolPages()->DLLN_Lines, 1);
  EXPECT_EQ(std::u16string(Progress().long_message), kQSListIsLoaded);
  EXPECT_EQ(LibraryToolPages()->LemmaMatchStopOptions, 2);

  // An empty name: False, and Lemmatix is not asked (the loaded list stays).
  SetLemmaMatchStopFilename(0, 2, u"");
  EXPECT_FALSE(LoadLemmaMatchStopList(2));
  EXPECT_TRUE(Found("WORD999", 2) || Found("word999", 2));

  SetLemmaMatchStopFilename(0, 1, u"/nonexistent/list.txt");
  EXPECT_FALSE(LoadLemmaMatchStopList(1));
  EXPECT_FALSE(rt::ListLoaded(1));
  EXPECT_EQ(std::u16string(Progress().long_message), kQSListIsntLoaded);
}

TEST_F(ToolPagesTest, StopRequestCancelsThatLoadOnly) {
  SetLemmaMatchStopFilename(0, 2, rt::Utf8ToUtf16(path_).c_str());
  int yields = 0;
  // The counter travels through the context pointer. The stop is raised at the second yield, so
  // the load has to yield at least twice to be cancelled.
  rt::SetYieldProc([](void* c) {
    if (++*static_cast<int*>(c) == 2) rt::SetStopState(2);
  }, &yields);
  LoadLemmaMatchStopList(2);
  // word999 is the last line of the file, so its absence shows that the load didn't run to the
  // end.
  EXPECT_FALSE(Found("WORD999", 2) || Found("word999", 2));

  rt::SetYieldProc(nullptr, nullptr);
  rt::SetStopState(0);
  SetLemmaMatchStopFilename(0, 1, rt::Utf8ToUtf16(path_).c_str());
  EXPECT_TRUE(LoadLemmaMatchStopList(1));
  EXPECT_TRUE(Found("WORD999", 1) || Found("word999", 1));
}

TEST_F(ToolPagesTest, LineCountsAndPercentages) {
  TOneToolWindowList pages;
  EXPECT_EQ(pages.DLLN_Lines, 1);
  EXPECT_EQ(pages.Last_actions, 0);
  pages.SetNLines(0, u"stop.txt");
  EXPECT_EQ(pages.DLLN_Lines, 1);
  EXPECT_EQ(std::u16string(Progress().long_message), u"Loading stop.txt");
  pages.SetNLines(40000000, u"big");
  // 30,000,000 × 100 / 40,000,000 gives 75.
  pages.ShowDLLProgress(30000000);  // 3e9 would overflow 32 bits
  EXPECT_EQ(Progress().this_percent, 75);
  // A new count replaces the old one: measured against 40,000,000 lines, 500 would give 0 instead
  // of 50.
  pages.SetNLines(1000, u"small");
  pages.ShowDLLProgress(500);
  EXPECT_EQ(Progress().this_percent, 50);
}

TEST_F(ToolPagesTest, PagesAndGrids) {
  TOneToolWindowList pages;
  TGridDescriptor g1, g2;
  g2.refresh_wanted = true;
  pages.Add({0, 0, tw_mainscreen, nullptr, nullptr, 0});
  pages.Add({0, 6, tw_grid, &g1, nullptr, 1});
  pages.Add({1, 7, tw_grid, &g2, nullptr, 2});
  pages.Add({0, 0, tw_Memo, nullptr, nullptr, 3});
  // Before a tab is chosen, the current grid is g1, although the first page has no grid.
  EXPECT_EQ(pages.CurrentGrid(), &g1);
  EXPECT_EQ(pages.SetCurrentGridToTab(2), tw_grid);
  EXPECT_EQ(pages.CurrentGrid(), &g2);
  EXPECT_EQ(pages.GeneralCellHandler->grid, &g2);
  EXPECT_EQ(g2.display_kind, 7);
  EXPECT_EQ(pages.SetCurrentGridToTab(3), tw_Memo);
  // With four pages, tab 9 is out of range: the answer falls back to the main screen and no page
  // is current.
  EXPECT_EQ(pages.SetCurrentGridToTab(9), tw_mainscreen);
  EXPECT_EQ(pages.CurrentToolWindowHolder, nullptr);
  // Just the grid that asked for a refresh gets one.
  pages.TellAllGrids(0);
  EXPECT_EQ(g2.refreshes, 1);
  EXPECT_EQ(g1.refreshes, 0);
  pages.SetAllGridsToStyle(3);
  EXPECT_EQ(g1.style, 3);
  EXPECT_FALSE(pages.ValidPrinterChosen());
  pages.Clear();
  EXPECT_EQ(pages.Count(), 0);
}

TEST_F(ToolPagesTest, MenusFittedToAListType) {
  TDataModuleTextorium m;
  TMenuItem* top = m.NewItem(nullptr, kTopLevelMenuTag, u"Edit");
  TMenuItem* sort = m.NewItem(top, 96, u"Alphabetical");
  TMenuItem* ruler = m.NewItem(top, 46, u"Ruler");
  TMenuItem* clusters = m.NewItem(top, 42, u"Clusters");
  TMenuItem* settings = m.NewItem(top, 66, u"Specific to this Tool");
  TMenuItem* empty = m.NewItem(nullptr, kTopLevelMenuTag, u"Nothing");
  m.NewItem(empty, 56, u"Cause a Crash");
  int clicks = 0;
  // Set by tag before fitting, which carries the tick to the ruler item and turns on the grid's
  // vertical lines.
  SetMenuItemChecked(46, 1);
  TOneToolWindowList pages;
  TGridDescriptor grid;
  grid.list_type = 12;
  grid.display_kind = 2;
  pages.FitMenuToListType(m, [&](TMenuItem&) { ++clicks; }, &grid);
  EXPECT_FALSE(sort->Visible);
  EXPECT_TRUE(ruler->Visible);
  EXPECT_TRUE(ruler->AutoCheck && ruler->Checked);
  EXPECT_TRUE(grid.vertical_lines);
  EXPECT_FALSE(clusters->Visible);  // word-list tool, not an index
  EXPECT_TRUE(top->Visible);
  EXPECT_FALSE(empty->Visible);
  EXPECT_EQ(settings->Caption, u"Word lists settings");
  // Fitting also attached the click handler, and it runs even for an item that is hidden.
  sort->Click();
  EXPECT_EQ(clicks, 1);

  // The same list type and grid kind again changes nothing.
  sort->Visible = true;
  // Visible was set by hand as a marker: a real refit for type 12 would hide the item again, as
  // the first call did.
  pages.FitMenuToListType(m, TMenuClick(), uint8_t{12}, uint8_t{2});
  EXPECT_TRUE(sort->Visible);
  pages.FitMenuToListType(m, TMenuClick(), uint8_t{0}, uint8_t{6});
  EXPECT_TRUE(sort->Visible);
  EXPECT_FALSE(ruler->Visible);
}

}  // namespace
}  // namespace qs
