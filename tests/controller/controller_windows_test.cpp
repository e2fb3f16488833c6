// Controller tool-window lists: counts stored in the settings block, posted
// commands, and the load and unload rules when a controller already runs.
#include "controller/ControllerToolWindows.h"

#include <gtest/gtest.h>

#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"

namespace {

using qs::rt::PostedMessage;

// Every test starts with no controller window registered and a zero count for all 18 tools,
// because the settings block outlives a single test within the process.
class ToolWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qs::test::UseUniqueSettingsBlock("tw");
    SetupSetstoreSharing();
    // Zero means that no controller is running. With another value here, such as the 777 used
    // below, PrepareToolWindowLists refuses and no list exists.
    SetShellWnd(0);
    for (uint8_t t = 0; t < 18; ++t) SetToolsOpen(t, 0);
    qs::rt::SetMessageSink([this](const PostedMessage& m) { posted_.push_back(m); });
    qs::rt::SetOwnWindow(1);
  }
  void TearDown() override {
    qs::FreeToolWindowLists();
    // The sink captures the fixture's this pointer, so it has to be dropped before the fixture is
    // destroyed.
    qs::rt::SetMessageSink(nullptr);
    qs::rt::SetOwnWindow(0);
  }
  std::vector<PostedMessage> posted_;
};

TEST_F(ToolWindowsTest, ListOperationsStoreCounts) {
  ASSERT_TRUE(qs::PrepareToolWindowLists());
  qs::TToolWindowList* l = qs::ToolWindowList(2);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(qs::ToolWindowList(18), nullptr);
  l->AddAWindow(100);
  l->AddAWindow(200);
  l->AddAWindow(100);  // already listed: one holder
  EXPECT_EQ(l->Count(), 2);
  EXPECT_EQ(GetToolsOpen(2), 2);
  // Adding 100 again neither moves it nor makes it active, so the last new window, 200, stays
  // active.
  EXPECT_EQ(l->ActiveWindow(), 200u);
  l->Activate(100);
  EXPECT_EQ(l->ActiveWindow(), 100u);
  EXPECT_EQ(l->GetAnEmptyWindow(), 0u);
  l->SetEmptiness(200, true);
  EXPECT_EQ(l->GetAnEmptyWindow(), 200u);
  // Delete takes a position, not a window: position 0 removes 100. Position 5 lies past the end
  // and changes nothing.
  l->Delete(0);
  EXPECT_EQ(GetToolsOpen(2), 1);
  l->Delete(5);
  EXPECT_EQ(l->Count(), 1);
  l->Clear();
  EXPECT_EQ(GetToolsOpen(2), 0);
  EXPECT_EQ(l->ActiveWindow(), 0u);
}

TEST_F(ToolWindowsTest, CommandsAndStyleChangesArePosted) {
  ASSERT_TRUE(qs::PrepareToolWindowLists());
  SetCurrentTMSStyle(4);
  qs::TToolWindowList* l = qs::ToolWindowList(0);
  l->AddAWindow(1);    // the library's own window: never told
  l->AddAWindow(300);
  l->TellAllToolWindows(55);
  l->TellAllToolWindows(703);
  ASSERT_EQ(posted_.size(), 2u);
  // The command travels in the low 16 bits with 16 above it. Command 703 goes out as message 1256
  // and carries the current style, 4, as its last value; 55 uses 1025 and carries 16.
  EXPECT_EQ(posted_[0], (PostedMessage{300, 1025, (16u << 16) | 55u, 16}));
  EXPECT_EQ(posted_[1], (PostedMessage{300, 1256, (16u << 16) | 703u, 4}));
}

TEST_F(ToolWindowsTest, UnloadClearsOnlyCountsOfListsThisProcessMade) {
  ASSERT_TRUE(qs::PrepareToolWindowLists());
  qs::ToolWindowList(5)->AddAWindow(400);
  EXPECT_EQ(GetToolsOpen(5), 1);
  qs::FreeToolWindowLists();
  EXPECT_EQ(GetToolsOpen(5), 0);

  // A controller runs elsewhere and keeps its own counts.
  SetShellWnd(777);
  // The count is written directly, in place of the other controller. The lists made earlier are
  // already freed, so the next free owns nothing and must leave the 2 alone.
  SetToolsOpen(3, 2);
  qs::rt::ClearFailureMessage();
  EXPECT_FALSE(qs::PrepareToolWindowLists());
  EXPECT_EQ(qs::ToolWindowList(3), nullptr);
  EXPECT_FALSE(qs::rt::FailureMessage().empty());
  qs::FreeToolWindowLists();
  EXPECT_EQ(GetToolsOpen(3), 2);
  SetShellWnd(0);
}

}  // namespace
