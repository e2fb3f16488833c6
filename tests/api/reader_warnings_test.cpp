// What a host is told after a job that read a text with bytes that are not
// UTF-8: the job succeeds, and the failure message holds one warning line
// per such text, naming it and its first bad byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corpusapi.h"
#include "platform/encodings.h"
#include "setstore7.h"

namespace {

namespace fs = std::filesystem;

std::string Message() {
  char16_t buf[2048];
  GetLastFailureMessage(buf, 2048);
  return qs::rt::Utf16ToUtf8(buf);
}

class ReaderWarningsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    SetCurrentTool(0);
    FreeFilesToProcess();
    dir_ = fs::temp_directory_path() / ("qs_warnings_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    FreeUpWordlist();
    FreeFilesToProcess();
    fs::remove_all(dir_);
  }
  std::string Add(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    EXPECT_EQ(AddAFileToProcess(qs::rt::Utf8ToUtf16(p.string()).c_str()), -1);
    return p.string();
  }
  fs::path dir_;
};

TEST_F(ReaderWarningsTest, ATextWithBadBytesIsNamedAfterTheJob) {
  const std::string one = Add("one.txt", "caf\xC3\xA9 na\xC3\xAFve \xFF\n");
  Add("clean.txt", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9\n");
  const std::string two = Add("two.txt", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9 \x92 x \x93\n");
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  // The text with a signature also meets the question whether to rewrite it
  // in UTF-16, answered for the user once for all texts.
  EXPECT_EQ(Message(), "ComputeWordList: warning: " + one +
                           ": 1 byte not valid in UTF-8 read as U+FFFD, the first at byte 13\n"
                           "ComputeWordList: warning: Save " + two +
                           " and the other texts with a UTF-8 signature in Unicode (UTF-16)? (answered: no to all)\n"
                           "ComputeWordList: warning: " +
                           two + ": 2 bytes not valid in UTF-8 read as U+FFFD, the first at byte 9");
  // The next job reads clean texts only: nothing is said.
  FreeFilesToProcess();
  Add("clean.txt", "caf\xC3\xA9\n");
  ASSERT_EQ(ComputeWordList(0, nullptr, u""), -1);
  EXPECT_EQ(Message(), "");
}

}  // namespace
