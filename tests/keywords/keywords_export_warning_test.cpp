// What the keywords export tells a host besides its result: a reference
// word list that shares no word with the study list gives the key words
// and a warning line "ComputeKeyWords: warning: ..." in the failure message,
// which the hosts show after a successful call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "corpusapi.h"
#include "setstore7.h"

namespace {

namespace fs = std::filesystem;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string U8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::u16string Failure() {
  char16_t buf[2048];
  GetLastFailureMessage(buf, 2048);
  return buf;
}

class KeywordsExportWarningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    FreeUpWordlist();
    FreeUpKeywords();
    SetCurrentTool(0);
    FreeFilesToProcess();
    dir = fs::temp_directory_path() / ("kwwarn_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    FreeUpKeywords();
    FreeUpWordlist();
    FreeFilesToProcess();
    fs::remove_all(dir);
  }
  std::u16string Path(const std::string& name) const { return U16((dir / name).string()); }
  // A word list of `text` saved as "<name>.lst".
  std::u16string MakeList(const std::string& name, const std::string& text) {
    std::ofstream(dir / (name + ".txt"), std::ios::binary) << text;
    FreeFilesToProcess();
    EXPECT_EQ(AddAFileToProcess(Path(name + ".txt").c_str()), -1);
    EXPECT_EQ(ComputeWordList(0, nullptr, u""), -1) << U8(Failure());
    EXPECT_EQ(SaveWordList(Path(name + ".lst").c_str(), 4, nullptr), -1) << U8(Failure());
    FreeUpWordlist();
    return Path(name + ".lst");
  }
  static std::string Repeated(const std::string& words, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += words + (i % 5 == 4 ? ".\n" : " ");
    return s;
  }
  // Lines of the failure message that warn of a reference sharing no word
  // with the study list (one line per warning).
  static int MismatchWarnings() {
    const std::string told = U8(Failure());
    int n = 0;
    for (size_t at = 0; at <= told.size();) {
      const size_t end = std::min(told.find('\n', at), told.size());
      const std::string line = told.substr(at, end - at);
      if (line.rfind("ComputeKeyWords: warning: ", 0) == 0 &&
          line.find("study.lst: 0 of 2 words found in the reference corpus") != std::string::npos)
        ++n;
      at = end + 1;
    }
    return n;
  }
  fs::path dir;
};

TEST_F(KeywordsExportWarningTest, AReferenceSharingNoWordIsAWarningOfASuccessfulCall) {
  const std::u16string study = MakeList("study", Repeated("quux zorp", 100));
  const std::u16string other = MakeList("other", Repeated("alpha beta gamma", 200));
  ASSERT_EQ(ComputeKeyWords(nullptr, nullptr, study.c_str(), other.c_str()), -1) << U8(Failure());
  EXPECT_EQ(GetKeyWordlistCount(), 2);
  EXPECT_EQ(MismatchWarnings(), 1) << U8(Failure());

  // A reference that shares the words: no such warning.
  const std::u16string shared = MakeList("shared", Repeated("quux zorp alpha beta", 200));
  ASSERT_EQ(ComputeKeyWords(nullptr, nullptr, study.c_str(), shared.c_str()), -1) << U8(Failure());
  EXPECT_EQ(MismatchWarnings(), 0) << U8(Failure());
}

}  // namespace
