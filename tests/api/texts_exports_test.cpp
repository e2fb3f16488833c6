// Choosing texts and the names given back, as a host sees them: names of
// any length come back whole, a folder's texts are those its masks match,
// and a text is chosen once whatever its size.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corpusapi.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "settings/SettingsBlock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/api_text.h"
#include "tests/support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace qs::test;

class TextsExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    FreeUpWordlist();
    SetCurrentTool(0);
    FreeFilesToProcess();
    dir = qs::test::FreshTestFolder("textsapi_");
  }
  void TearDown() override {
    FreeUpWordlist();
    FreeFilesToProcess();
    fs::remove_all(dir);
  }
  fs::path Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir;
};

// Four folders of 60 letters: every name below them is longer than 260
// characters, the old limit of a name field.
TEST_F(TextsExportsTest, NamesGivenBackAreWholeHoweverLong) {
  fs::path deep = dir;
  for (char c : std::string("abcd")) deep /= std::string(60, c);
  const fs::path text = Write(deep / "deep.txt", "the cat saw the dog");
  ASSERT_GT(text.string().size(), 264u);
  ASSERT_EQ(AddAFileToProcess(U16(text.string()).c_str()), -1) << FailureText();
  EXPECT_EQ(std::u16string(GetAFileToProcess(0)), U16(text.string()));

  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << FailureText();
  const struct {
    uint8_t format;
    const char* given;
    const char* written;
  } saves[] = {{4, "out", "out.lst"}, {0, "deep2", "deep2.txt"}};
  for (const auto& s : saves) {
    ASSERT_EQ(SaveWordList(U16((deep / s.given).string()).c_str(), s.format, nullptr), -1) << FailureText();
    EXPECT_EQ(std::u16string(GetSavedWordlistFilename()), U16((deep / s.written).string()));
    EXPECT_TRUE(fs::is_regular_file(deep / s.written));
  }
  const std::u16string index = U16((deep / "idx").string());
  ASSERT_EQ(ComputeWordListIndex(index.c_str()), -1) << FailureText();
  EXPECT_EQ(std::u16string(GetSavedWordlistIndexFilename()), index);
}

// The user's masks choose the texts, whatever the length of an extension;
// naming one file alone keeps the short-extension rule.
TEST_F(TextsExportsTest, AFolderGivesEveryTextItsMasksMatch) {
  for (const char* name : {"a.markdown", "b.text", "c.txt", "d.jpeg"}) Write(dir / name, "words here");
  AddAllFiles(U16((dir / "*.markdown;*.text;*.txt").string()).c_str(), u"", 0);
  ASSERT_EQ(GetFilesToProcessCount(), 3);
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < 3; ++i) names.push_back(GetAFileToProcess(i));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{U16((dir / "a.markdown").string()), U16((dir / "b.text").string()),
                                                U16((dir / "c.txt").string())}));
  FreeFilesToProcess();
  EXPECT_EQ(AddAFileToProcess(U16((dir / "d.jpeg").string()).c_str()), 0);
  EXPECT_NE(FailureText().find("extension"), std::string::npos) << FailureText();
}

// A sparse text of 2,200 MiB: added twice, it is chosen once.
TEST_F(TextsExportsTest, ATextOfTwoGibibytesOrMoreIsChosenOnce) {
  const fs::path huge = dir / "huge.txt";
  const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, off_t{2200} * 1024 * 1024) == 0;
  ::close(fd);
  ASSERT_TRUE(sized);
  EXPECT_EQ(AddAFileToProcess(U16(huge.string()).c_str()), -1) << FailureText();
  EXPECT_EQ(AddAFileToProcess(U16(huge.string()).c_str()), 0);
  EXPECT_EQ(GetFilesToProcessCount(), 1);
}

// A stop list saved as UTF-8, with or without the signature, takes its
// words out of a word list as its UTF-16 twin does.
TEST_F(TextsExportsTest, AUtf8StopListTakesItsWordsOut) {
  qs::test::ScopedEnv env;
  env.Set("LC_ALL", "en_GB.UTF-8");
  Write(dir / "t.txt", "caf\xC3\xA9 na\xC3\xAFve the cat caf\xC3\xA9");
  ASSERT_EQ(AddAFileToProcess(U16((dir / "t.txt").string()).c_str()), -1) << FailureText();
  const struct {
    const char* name;
    std::string bytes;
  } lists[] = {{"plain.txt", "caf\xC3\xA9\nna\xC3\xAFve\n"},
               {"signed.txt",
                "\xEF\xBB\xBF"
                "the\ncaf\xC3\xA9\n"}};
  const std::vector<std::u16string> kept[] = {{u"CAT", u"THE"}, {u"CAT", u"NA\u00CFVE"}};
  for (size_t i = 0; i < 2; ++i) {
    const fs::path stop = Write(dir / lists[i].name, lists[i].bytes);
    const fs::path ini = Write(dir / "lists.ini", "[WORD LISTS]\nstop list file=" + stop.string() + "\n");
    ASSERT_EQ(UseSettingsFile(U16(ini.string()).c_str()), -1) << FailureText();
    ReadSettingsAndSetupWindowMessaging(0, nullptr, nullptr);
    ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << FailureText();
    std::vector<std::u16string> words;
    for (int32_t row = 0; row < GetWordlistCount(); ++row) {
      TAPIWordlistEntryRec r;
      GetWordListDetails(&r, row, 0);
      words.push_back(r.word);
    }
    EXPECT_EQ(words, kept[i]) << lists[i].name;
  }
  UseSettingsFile(u"");
  qs::rt::SetListLoaded(2, false);
}

// The four bytes at the start of a file.
std::string SignatureOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  return head;
}

// A result file carries the signature of its kind of result, whichever tool
// is current when it is written, and opens under any tool.
TEST_F(TextsExportsTest, ResultFilesOpenWhicheverToolIsCurrent) {
  qs::settings::TWordlist_index_settings_rec is{};
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 1;
  is.cluster_settings.min_freq = 1;
  SetWordlistIndexSettings(&is);
  const fs::path text = Write(dir / "t.txt", "the cat saw the cat and the dog saw the cat");
  const fs::path other = Write(dir / "r.txt", "a dog and a bird and a fish");
  for (uint8_t tool : {0, 1}) {
    SetCurrentTool(tool);
    FreeFilesToProcess();
    ASSERT_EQ(AddAFileToProcess(U16(text.string()).c_str()), -1);
    const std::string n = std::to_string(tool);
    ASSERT_EQ(ComputeWordListIndex(U16((dir / ("idx" + n)).string()).c_str()), -1) << FailureText();
    EXPECT_EQ(SignatureOf(dir / ("idx" + n + ".tokens")), "QSW7");
    EXPECT_EQ(SignatureOf(dir / ("idx" + n + ".types")), "QSW7");
    ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << FailureText();
    ASSERT_EQ(SaveWordList(U16((dir / ("study" + n + ".lst")).string()).c_str(), 4, nullptr), -1) << FailureText();
    EXPECT_EQ(SignatureOf(dir / ("study" + n + ".lst")), "QSW7");
  }
  FreeFilesToProcess();
  ASSERT_EQ(AddAFileToProcess(U16(other.string()).c_str()), -1);
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1) << FailureText();
  ASSERT_EQ(SaveWordList(U16((dir / "ref.lst").string()).c_str(), 4, nullptr), -1) << FailureText();
  // Each index under the other tool; each word list as a study list.
  for (uint8_t tool : {0, 1}) {
    SetCurrentTool(tool);
    const std::string other_n = std::to_string(1 - tool);
    const std::u16string out = U16((dir / ("clusters" + other_n)).string());
    EXPECT_EQ(ComputeWordListClusters(2, U16((dir / ("idx" + other_n)).string()).c_str(), out.c_str()), -1)
        << int(tool) << ": " << FailureText();
    EXPECT_EQ(ComputeKeyWords(nullptr, nullptr, U16((dir / ("study" + other_n + ".lst")).string()).c_str(),
                              U16((dir / "ref.lst").string()).c_str()),
              -1)
        << int(tool) << ": " << FailureText();
    FreeUpKeywords();
  }
  SetCurrentTool(0);
  // A refusal names the signature found.
  std::fstream(dir / "idx0.tokens", std::ios::in | std::ios::out | std::ios::binary).write("XYZ7", 4);
  std::fstream(dir / "idx0.types", std::ios::in | std::ios::out | std::ios::binary).write("XYZ7", 4);
  EXPECT_EQ(ComputeWordListClusters(2, U16((dir / "idx0").string()).c_str(), U16((dir / "c").string()).c_str()), 0);
  EXPECT_NE(FailureText().find("tool signature \"XYZ7\""), std::string::npos) << FailureText();
}

}  // namespace
