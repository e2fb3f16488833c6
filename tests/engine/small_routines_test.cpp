// Small shared routines: notices to the controller and the own window, list
// case sensitivity, logging set-up, the processing stage, unbinding the own
// window and the settings-folder copy.
#include "engine/SmallRoutines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/log_writer.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/support/unique_block.h"

namespace {

namespace fs = std::filesystem;
using qs::rt::PostedMessage;
using qs::rt::WM_USER;

// Drives the small routines against a settings block of its own and a sink that records posted
// messages. SetUp gives each test shell window 77, tool 2 and no own window, so these numbers
// recur in the expected notices. The tests change this process-wide state through the setters,
// call a routine, and compare posted_, the log or the copied files with what is expected. TearDown
// unhooks the sink, since its lambda points into the fixture.
class SmallRoutinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qs::test::UseUniqueSettingsBlock("sr");
    SetupSetstoreSharing();
    SetShellWnd(77);
    qs::rt::SetCurrentTool(2);
    qs::rt::SetOwnWindow(0);
    qs::rt::SetMessageSink([this](const PostedMessage& m) { posted_.push_back(m); });
  }
  void TearDown() override {
    qs::rt::SetMessageSink(nullptr);
    qs::rt::SetOwnWindow(0);
    // An ASSERT that fails in the logging test returns before that test switches logging off, so
    // it is done here as well.
    qs::rt::RuntimeLog().SetKeeping(false);
  }
  std::vector<PostedMessage> posted_;
};

TEST_F(SmallRoutinesTest, PostToControllerSendsBothNotices) {
  qs::rt::SetOwnWindow(1);  // the script host's placeholder
  EXPECT_TRUE(qs::PostToController(6104));
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[0], (PostedMessage{77, WM_USER + 228, 2, 1}));
  // The second notice packs two numbers into wparam, the code in the low 16 bits and the tool
  // above them: 6104 + 2 * 65536 = 137176.
  EXPECT_EQ(posted_[1], (PostedMessage{77, WM_USER + 1, 6104u | (2u << 16), 1}));
  posted_.clear();
  qs::rt::SetCurrentTool(0xFF);  // the tool fills bits 16-23 only
  EXPECT_TRUE(qs::PostToController(0xFFFF));
  EXPECT_EQ(posted_[1].wparam, 0x00FFFFFFu);
}

TEST_F(SmallRoutinesTest, PostToControllerRefusals) {
  // An own window equal to the shell window is refused, as are a zero own window and a zero shell
  // window below; none of them may post even the first notice.
  qs::rt::SetOwnWindow(77);
  EXPECT_FALSE(qs::PostToController(561));
  qs::rt::SetOwnWindow(0);
  EXPECT_FALSE(qs::PostToController(561));
  qs::rt::SetOwnWindow(5);
  SetShellWnd(0);
  EXPECT_FALSE(qs::PostToController(561));
  EXPECT_TRUE(posted_.empty());
  // The own window gets its notice whether or not it is set.
  qs::rt::SetOwnWindow(0);
  EXPECT_TRUE(qs::PostToOwnWindow(5640));
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0], (PostedMessage{0, WM_USER + 1, 5640u | (2u << 16), 0}));
}

TEST_F(SmallRoutinesTest, ListCaseSensitivityByKind) {
  SetLemmaListSettings(1, 1);
  uint8_t match[106] = {};
  match[104] = 1;
  SetMatchListSettings(1, match);
  SetStopListSettings(1, 0x01000000);
  SetStopListSettings(2, 0x00FFFFFF);  // the low bytes say nothing about case
  // The first argument picks the kind (0 lemma, 1 match, 2 stop), the second the number the
  // settings were stored under. Kind 3 is none of these and gives 0, although number 1 has all
  // three set.
  EXPECT_EQ(qs::LemmaMatchStopCaseSensitivity(0, 1), 1);
  EXPECT_EQ(qs::LemmaMatchStopCaseSensitivity(1, 1), 1);
  EXPECT_EQ(qs::LemmaMatchStopCaseSensitivity(2, 1), 1);
  EXPECT_EQ(qs::LemmaMatchStopCaseSensitivity(2, 2), 0);
  EXPECT_EQ(qs::LemmaMatchStopCaseSensitivity(1, 2), 0);
  EXPECT_EQ(qs::LemmaMatchStopCaseSensitivity(3, 1), 0);
}

TEST_F(SmallRoutinesTest, LoggingStageAndUnbinding) {
  fs::path dir = fs::path(::testing::TempDir()) / ("small_routines_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::u16string log = qs::rt::Utf8ToUtf16((dir / "run.log").string());
  SetTheLogFileName(log.c_str());
  SetLogging(1);
  qs::SetUpLogging();
  EXPECT_FALSE(qs::rt::RuntimeLog().Keeping());  // the file does not exist yet
  // The temporary stream is closed at the end of this statement, so the file exists, one byte
  // long, before the next SetUpLogging.
  std::ofstream(dir / "run.log").put('\0');
  qs::SetUpLogging();
  EXPECT_TRUE(qs::rt::RuntimeLog().Keeping());
  EXPECT_EQ(qs::rt::RuntimeLog().GetLogFilename(), log);

  qs::SetProcessingStage(u"reading", u"ComputeWordList");
  EXPECT_EQ(qs::CurrentBugRec().stage, u"reading");
  EXPECT_NE(qs::BugReportMessage().find(u"ComputeWordList"), std::u16string::npos);
  // The file held one byte before, so a larger size shows that log text reaches the disk while the
  // log is still being kept.
  EXPECT_GT(fs::file_size(dir / "run.log"), 1u);

  qs::rt::SetOwnWindow(9);
  qs::UnbindOwnWindow();
  EXPECT_EQ(qs::rt::OwnWindow(), 0u);
  ASSERT_EQ(posted_.size(), 1u);
  // The last field still holds 9, so the handle has to be taken for the notice before the own
  // window is reset to 0.
  EXPECT_EQ(posted_[0], (PostedMessage{77, WM_USER + 612, 2, 9}));
  posted_.clear();
  // Tool 16 posts no notice, yet its window is unbound all the same.
  qs::rt::SetCurrentTool(16);
  qs::rt::SetOwnWindow(9);
  qs::UnbindOwnWindow();
  EXPECT_TRUE(posted_.empty());
  EXPECT_EQ(qs::rt::OwnWindow(), 0u);
  SetLogging(0);
  qs::SetUpLogging();
  EXPECT_FALSE(qs::rt::RuntimeLog().Keeping());
  fs::remove_all(dir);
}

TEST_F(SmallRoutinesTest, StopAtNames) {
  EXPECT_EQ(qs::StopAtName(0), u"no limits");
  EXPECT_EQ(qs::StopAtName(2), u"stop at sentence break");
  EXPECT_EQ(qs::StopAtName(6), u"stop at end of text");
  EXPECT_EQ(qs::StopAtName(7), u"");
  EXPECT_EQ(qs::ExtensionOfKind(qs::et_els), u".els");
}

TEST_F(SmallRoutinesTest, SettingsFolderCopy) {
  fs::path root = fs::path(::testing::TempDir()) / ("settings_copy_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "from" / "interfaces");
  auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
  write(root / "from" / "html_entities.txt", "new entities");
  write(root / "from" / "interfaces" / "english.lng", "lng");
  write(root / "from" / "interfaces" / "notes.txt", "not a language file");
  write(root / "from" / "unrelated.bin", "x");
  fs::create_directories(root / "to");
  write(root / "to" / "html_entities.txt", "kept");
  std::u16string from = qs::rt::Utf8ToUtf16((root / "from").string());
  std::u16string to = qs::rt::Utf8ToUtf16((root / "to").string());

  // Names are relative to the folder, with forward slashes; inside interfaces the .lng file is
  // listed and the .txt file is not.
  auto names = qs::SettingsFileNames(from);
  EXPECT_NE(std::find(names.begin(), names.end(), u"interfaces/english.lng"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), u"interfaces/notes.txt"), names.end());

  // The same folder in another letter case is refused and nothing is copied.
  std::u16string upper = from;
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  EXPECT_FALSE(qs::CopiedSettingsFolder(from, upper));
  EXPECT_FALSE(qs::CopiedSettingsFolder(from, from + u"/"));

  // Keeping a file that already exists does not count as a failure: the call still returns true.
  ASSERT_TRUE(qs::CopiedSettingsFolder(from, to));
  EXPECT_TRUE(fs::exists(root / "to" / "interfaces" / "english.lng"));
  EXPECT_FALSE(fs::exists(root / "to" / "unrelated.bin"));
  std::ifstream kept(root / "to" / "html_entities.txt");
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "kept");  // replacing is asked, and the answer is "no"

  bool ask = false;
  EXPECT_EQ(qs::CopyOneSettingsFile(from + u"/html_entities.txt", to + u"/html_entities.txt", ask), 1);
  EXPECT_TRUE(fs::exists(root / "to" / "html_entities.txt.bak"));
  // A missing source also gives 1 and creates nothing, so 1 does not prove that a file was copied.
  EXPECT_EQ(qs::CopyOneSettingsFile(from + u"/missing.txt", to + u"/missing.txt", ask), 1);
  EXPECT_FALSE(fs::exists(root / "to" / "missing.txt"));
  fs::remove_all(root);
}

}  // namespace

// The low ten bits of a Windows language identifier are the primary language: 0x0401 & 0x3FF =
// 0x01 for Arabic, 0x0409 & 0x3FF = 0x09 for English. The bits above them tell the regional
// variant.
TEST(LanguageHasCombiningCharacters, ByPrimaryLanguageOfTheLocale) {
  EXPECT_TRUE(qs::LanguageHasCombiningCharacters(0x0401));   // Arabic (Saudi Arabia)
  EXPECT_TRUE(qs::LanguageHasCombiningCharacters(0x041E));   // Thai
  EXPECT_TRUE(qs::LanguageHasCombiningCharacters(0x0461));   // Nepali
  EXPECT_FALSE(qs::LanguageHasCombiningCharacters(0x0409));  // English (United States)
  EXPECT_FALSE(qs::LanguageHasCombiningCharacters(0x040C));  // French
}
