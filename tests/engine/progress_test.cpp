// Progress reporting: the record in the shared block, the notices posted to
// the controller, hiding, message lengths, status-bar panels and fatal errors.
#include "engine/Progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"

namespace {

using qs::rt::PostedMessage;
using qs::rt::WM_USER;

// Gives each test its own settings block and known identities: controller window 77, tool 3, own
// window 5. The sink collects posted messages in order, so tests can check what the controller
// would be told as well as what the shared record holds.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qs::test::UseUniqueSettingsBlock("pg");
    SetupSetstoreSharing();
    SetShellWnd(77);
    qs::rt::SetCurrentTool(3);
    qs::rt::SetOwnWindow(5);
    qs::rt::SetStopState(0);
    qs::rt::ClearFailureMessage();
    qs::rt::SetMessageSink([this](const PostedMessage& m) { posted_.push_back(m); });
  }
  // The sink captures this fixture, so it is removed before the fixture is destroyed. The own
  // window and stop state are process-wide and would otherwise reach later tests.
  void TearDown() override {
    qs::rt::SetMessageSink(nullptr);
    qs::rt::SetOwnWindow(0);
    qs::rt::SetStopState(0);
  }
  // The notice codes posted (WM_USER+1), each checked to follow WM_USER+228.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < posted_.size(); ++i) {
      if (posted_[i].message != WM_USER + 1) continue;
      EXPECT_GT(i, 0u);
      EXPECT_EQ(posted_[i - 1], (PostedMessage{77, WM_USER + 228, 3, 5}));
      EXPECT_EQ(posted_[i].window, 77u);
      EXPECT_EQ(posted_[i].lparam, 5);
      // The word parameter packs two values: the tool in the high 16 bits and the notice code in
      // the low 16. Code 6104 from tool 3 arrives as 6104 + 3 * 65536 = 202712.
      EXPECT_EQ(posted_[i].wparam >> 16, 3u);
      codes.push_back(posted_[i].wparam & 0xFFFF);
    }
    return codes;
  }
  // Reads the record back from the shared block, not from the progress object, so it shows what
  // another reader of the block would get.
  qs::tProgressParams Shared() const {
    qs::tProgressParams p;
    GetProgressParams(&p);
    return p;
  }
  std::vector<PostedMessage> posted_;
};

// A repeated percentage returns false and posts nothing. Four calls therefore give two notices,
// and each notice is a pair of messages, which makes four posted.
TEST_F(ProgressTest, PercentagesReportOnlyChanges) {
  qs::TProgressClass p;
  EXPECT_TRUE(p.ThisPercent(40));
  EXPECT_FALSE(p.ThisPercent(40));
  EXPECT_TRUE(p.OverallPercent(40));
  EXPECT_FALSE(p.OverallPercent(40));
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6104, 6105}));
  EXPECT_EQ(posted_.size(), 4u);
  EXPECT_EQ(Shared().this_percent, 40);
  EXPECT_EQ(Shared().overall_percent, 40);
  // Both amounts exceed the signed 32-bit maximum of 2147483647, and multiplying by 100 before
  // dividing would also overflow 32 bits.
  p.ProgressShortMessageOutOf(u"big", 3000000000LL, 4000000000LL);
  EXPECT_EQ(p.Params().this_percent, 75);  // no 32-bit overflow
}

// Hiding stops both the notices and the writing of messages to the record, so the text from before
// stays there. A changed percentage still returns true while hidden: the result tells of the
// change, not of a notice.
TEST_F(ProgressTest, HiddenUntilShownAgain) {
  qs::TProgressClass p;
  p.ProgressShortMessage(u"before");
  p.Hide();
  EXPECT_TRUE(p.Hidden());
  EXPECT_EQ(Codes().back(), 6107u);
  posted_.clear();
  p.ProgressShortMessage(u"while hidden");
  EXPECT_TRUE(p.ThisPercent(12));
  EXPECT_TRUE(posted_.empty());
  EXPECT_EQ(std::u16string(Shared().short_message), u"before");
  p.ShowWhere(qs::at_shell);
  p.ProgressShortMessage(u"after");
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6100, 6113}));
  EXPECT_EQ(std::u16string(Shared().short_message), u"after");

  // Suspending silences reports in the same way, and resuming posts 6100, the notice that showing
  // the display gives.
  EXPECT_TRUE(p.SuspendProgress());
  posted_.clear();
  p.Memory();
  EXPECT_TRUE(posted_.empty());
  p.ResumeProgress();
  EXPECT_FALSE(p.Hidden());
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6100}));
}

// A job that hid the display at its end (clusters, relationships, keywords)
// leaves the next job its own progress: the display is shown again and the
// next job's reports reach the record and the controller.
TEST_F(ProgressTest, ANewJobShowsTheProgressAJobBeforeHid) {
  qs::TProgressClass p;
  p.StartJob();
  p.ProgressShortMessage(u"clusters");
  p.Hide();
  p.EndJob();
  posted_.clear();
  p.StartJob();
  EXPECT_FALSE(p.Hidden());
  p.ProgressShortMessage(u"next job");
  EXPECT_TRUE(p.OverallPercent(40));
  // The first code comes from StartJob showing the display again; the other two are the new job's
  // own reports.
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6100, 6113, 6105}));
  EXPECT_EQ(std::u16string(Shared().short_message), u"next job");
  EXPECT_EQ(Shared().overall_percent, 40);
  // A display never hidden gets no notice at the start.
  posted_.clear();
  p.StartJob();
  EXPECT_TRUE(Codes().empty());
}

TEST_F(ProgressTest, LongMessagesAreCutTo200Units) {
  qs::TProgressClass p;
  p.ProgressLongMessage(std::u16string(260, u'x'));
  p.ProgressShortMessage(std::u16string(300, u'y'));
  p.ProgressShortMessage(u"ab");  // the field is zeroed before each message
  qs::tProgressParams s = Shared();
  EXPECT_EQ(std::u16string(s.long_message), std::u16string(200, u'x'));
  // The unit after the 200 kept is the ending zero, so the cut text is still a valid string.
  EXPECT_EQ(s.long_message[200], 0);
  EXPECT_EQ(std::u16string(s.short_message), u"ab");
  for (int i = 2; i < qs::kProgressMessageUnits; ++i) EXPECT_EQ(s.short_message[i], 0) << i;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
  // Pins the byte layout of the record: the short message starts at byte 28 and the long one at
  // 430. The 402 bytes between them hold 201 UTF-16 units, 200 of text and the ending zero. The
  // low byte of a unit comes first.
  EXPECT_EQ(bytes[430], 'x');
  EXPECT_EQ(bytes[28], 'a');
}

// Notices need an own window and a controller window, both non-zero and different from each other.
// The record is written in each case, with or without a notice.
TEST_F(ProgressTest, PostsOnlyWithAnOwnWindowDistinctFromARegisteredController) {
  struct Case {
    uint32_t own, shell;
    bool posts;
  };
  for (Case c : {Case{0, 77, false}, Case{77, 77, false}, Case{5, 0, false}, Case{1, 77, true}}) {
    qs::rt::SetOwnWindow(c.own);
    SetShellWnd(c.shell);
    posted_.clear();
    qs::TProgressClass p;
    // The value differs from case to case (1000, 1077, 1005, 1001), so a record left by the case
    // before cannot pass for a new write.
    p.RunningWords(static_cast<int32_t>(c.own) + 1000);
    EXPECT_EQ(!posted_.empty(), c.posts) << c.own << " " << c.shell;
    EXPECT_EQ(Shared().running_words, static_cast<int32_t>(c.own) + 1000);  // written all the same
    if (c.posts) {
      ASSERT_EQ(posted_.size(), 2u);
      EXPECT_EQ(posted_[0].lparam, 1);
      EXPECT_EQ(posted_[1].wparam, 6108u | (3u << 16));
    }
  }
}

TEST_F(ProgressTest, ResetAndErrors) {
  qs::TProgressClass p;
  p.ThisPercent(50);
  posted_.clear();
  p.ClearAllAndShow({640, 400}, qs::at_shell);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6100, 6112}));
  EXPECT_EQ(Shared().this_percent, 0);
  EXPECT_EQ(Shared().centre_x, 640);
  EXPECT_EQ(Shared().centre_y, 400);

  posted_.clear();
  // An ordinary error only stores the failure message: the stop state stays 0 and no notice goes
  // out. A fatal one also fills the long message and sets stop state 3, again without posting.
  p.ShowError(u"cannot read");
  EXPECT_TRUE(posted_.empty());
  EXPECT_EQ(qs::rt::FailureMessage(), u"cannot read");
  EXPECT_EQ(qs::rt::StopState(), 0);
  p.FatalError(u"out of room");
  EXPECT_EQ(std::u16string(Shared().long_message), u"out of room");
  EXPECT_EQ(qs::rt::FailureMessage(), u"out of room");
  EXPECT_EQ(qs::rt::StopState(), 3);  // the host's process goes on
  EXPECT_TRUE(posted_.empty());
}

// Keeps the last value given to each panel. With 11 panels the highest index is 10, the one that
// takes the long message.
class FakeBar : public qs::TProgressStatusBar {
 public:
  int32_t PanelCount() const override { return 11; }
  void SetPanelText(int32_t panel, const std::u16string& t) override { text[panel] = t; }
  void SetPanelProgress(int32_t panel, int32_t v) override { bar[panel] = v; }
  void SetPanelStyle(int32_t panel, int32_t s) override { style[panel] = s; }
  std::map<int32_t, std::u16string> text;
  std::map<int32_t, int32_t> bar, style;
};

TEST_F(ProgressTest, StatusBarPanelsAtTheTool) {
  qs::TProgressClass p;
  FakeBar b;
  p.SetProgressStatusBar(&b);
  p.ClearAllAndShow({}, qs::at_tool);
  EXPECT_EQ(b.style[3], 8);
  EXPECT_EQ(b.style[2], 8);
  posted_.clear();
  // With its bar switched off, panel 3 changes style from 8 to 12 and shows the percentage as
  // text, while panel 2 keeps its bar and gets the plain number 7.
  p.SetUsing_statusbar_progress_THIS(false);
  EXPECT_EQ(b.style[3], 12);
  p.ThisPercent(40);
  EXPECT_EQ(b.text[3], u"40%");
  p.OverallPercent(7);
  EXPECT_EQ(b.bar[2], 7);
  p.ProgressShortMessage(u"short");
  p.ProgressLongMessage(u"long");
  EXPECT_EQ(b.text[1], u"short");
  EXPECT_EQ(b.text[10], u"long");
  p.ThisPercent(0);
  // Zero gives an empty panel, not "0%".
  EXPECT_EQ(b.text[3], u"");
  EXPECT_TRUE(posted_.empty());
  EXPECT_EQ(Shared().overall_percent, 0);  // panels instead of the shared record
  p.Hide();
  EXPECT_EQ(b.text[10], u"");
}

TEST_F(ProgressTest, EveryReportYieldsAndAStopRequestIsSeen) {
  // Static, so that the yield procedure can reach it without a capture; it is set to 0 again in
  // case the test is run repeatedly in one process.
  static int calls = 0;
  calls = 0;
  qs::rt::SetYieldProc([](void*) {
    ++calls;
    qs::rt::SetStopState(2);  // the host asks to stop from inside its yield procedure
  }, nullptr);
  qs::TProgressClass p;
  p.Hide();
  // Counting restarts after Hide, and later after ShowWhere, so that yields made by those calls
  // are not taken for the report's own.
  calls = 0;
  p.ProgressShortMessage(u"hidden reports yield too");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(qs::rt::StopState(), 2);
  p.ShowWhere(qs::at_shell);
  calls = 0;
  p.ProgressShortMessage(u"shown reports yield before and after");
  EXPECT_EQ(calls, 2);
  // The yield procedure is process-wide and TearDown does not clear it; left in place, it would
  // set the stop state in later tests.
  qs::rt::SetYieldProc(nullptr, nullptr);
}

// Repeated calls give the same object until it is freed. The reference p is not used after that.
TEST_F(ProgressTest, LibraryObject) {
  qs::TProgressClass& p = qs::LibraryProgress();
  EXPECT_TRUE(qs::LibraryProgressExists());
  EXPECT_EQ(&p, &qs::LibraryProgress());
  qs::FreeLibraryProgress();
  EXPECT_FALSE(qs::LibraryProgressExists());
}

}  // namespace
