// The running log writer: file bytes, appending, held-back texts, failure.
#include "platform/log_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/process_state.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs a log writer against real files and compares the whole file's bytes with what is expected.
// Each fixture test starts with a fresh temporary folder, a writer set to tool 17 with keeping
// switched on, and path_ as the log name, though no log file exists yet. Texts go in through
// AddToLogFile, and FileBytes reads the result back for comparison with Utf16. The last two tests
// leave that writer aside and check the tag table and the log shared by the process.
class LogWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "logwriterXXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
    // call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ / "run.log";
    writer_.SetToolIndex(17);
    writer_.SetKeeping(true);
    writer_.SetLogFilename(path_.u16string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  Bytes FileBytes() const {
    // A missing file reads as no bytes, so a write that never happened shows up as a mismatch.
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // FF FE followed by the text as UTF-16LE (ASCII only); "@" stands for the
  // tag of tool 17.
  static Bytes Utf16(const std::string& text, bool bom = true) {
    Bytes out;
    if (bom) out = {0xFF, 0xFE};
    std::string expanded;
    for (char c : text) expanded += c == '@' ? std::string("(?" "?)") : std::string(1, c);
    for (char c : expanded) {
      out.push_back(static_cast<uint8_t>(c));
      // A zero high byte is right for ASCII only. With the mark, "@a" becomes 12 bytes: 2 for the
      // mark and 2 for each of 5 characters.
      out.push_back(0);
    }
    return out;
  }
  void WriteFile(const Bytes& bytes) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path dir_;
  fs::path path_;
  qs::rt::LogWriter writer_;
};

TEST_F(LogWriterTest, NewFileHoldsByteOrderMarkTagTextAndLineBreak) {
  writer_.AddToLogFile(u"x");
  EXPECT_EQ(FileBytes(), (Bytes{0xFF, 0xFE, 0x28, 0x00, 0x3F, 0x00, 0x3F, 0x00, 0x29, 0x00, 0x78, 0x00,
                                0x0D, 0x00, 0x0A, 0x00}));
}

TEST_F(LogWriterTest, AppendsWithoutSecondByteOrderMark) {
  writer_.AddToLogFile(u"a", false);
  writer_.AddToLogFile(u"b");
  writer_.AddToLogFile(u"", false);  // an empty text still writes the tag
  EXPECT_EQ(FileBytes(), Utf16("@a@b\r\n@"));
}

TEST_F(LogWriterTest, ExistingFileIsAppendedAfterItsLastWholeUnit) {
  // Five bytes hold whole units up to offset 4, so the next tag starts there and overwrites the
  // 0x42.
  WriteFile({0xFF, 0xFE, 0x41, 0x00, 0x42});  // a stray odd byte at the end
  writer_.AddToLogFile(u"x", false);
  EXPECT_EQ(FileBytes(), Utf16("A@x"));

  WriteFile({});  // an existing empty file gets no byte-order mark
  writer_.AddToLogFile(u"y", false);
  EXPECT_EQ(FileBytes(), Utf16("@y", false));
}

TEST_F(LogWriterTest, TextLoggedDuringAWriteComesOutBeforeTheNextTaggedText) {
  bool once = true;
  writer_.SetDuringWriteHook([&] {
    if (!once) return;
    // Cleared before the nested call, so the write of "second" does not hold back another text and
    // the list can end up empty.
    once = false;
    writer_.AddToLogFile(u"held", false);
  });
  writer_.AddToLogFile(u"first");
  ASSERT_EQ(writer_.PendingLogLines().size(), 1u);
  writer_.AddToLogFile(u"second");
  EXPECT_TRUE(writer_.PendingLogLines().empty());
  // The held text was logged without a line break but comes out with one, carries no tag, and a
  // further break closes the held block.
  EXPECT_EQ(FileBytes(), Utf16("@first\r\nheld\r\n\r\n@second\r\n"));
}

TEST_F(LogWriterTest, FlushAndCloseWritesHeldTextsAsOneTaggedTextAndClearsTheName) {
  int calls = 0;
  writer_.SetDuringWriteHook([&] {
    // Only the first write queues texts; writes made by the flush must not add more.
    if (++calls <= 1) {
      writer_.AddToLogFile(u"p1", false);
      writer_.AddToLogFile(u"p2", false);
    }
  });
  writer_.AddToLogFile(u"last");
  writer_.FlushAndClose();
  EXPECT_EQ(FileBytes(), Utf16("@last\r\n@p1\r\np2\r\n\r\n"));
  EXPECT_TRUE(writer_.GetLogFilename().empty());
  EXPECT_TRUE(writer_.PendingLogLines().empty());
}

TEST_F(LogWriterTest, NothingIsWrittenWhileOffOrWithoutAName) {
  writer_.SetKeeping(false);
  writer_.AddToLogFile(u"x");
  EXPECT_FALSE(fs::exists(path_));

  writer_.SetKeeping(true);
  writer_.SetLogFilename(u"");
  writer_.AddToLogFile(u"x");
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(LogWriterTest, FailedWriteSwitchesLoggingOffUntilSwitchedOnAgain) {
  fs::create_directory(path_);  // a folder cannot be written as a file
  writer_.AddToLogFile(u"lost");
  EXPECT_FALSE(writer_.Keeping());

  // With the folder gone the path is writable again, so a missing file proves that logging is off.
  fs::remove(path_);
  writer_.AddToLogFile(u"still off");
  EXPECT_FALSE(fs::exists(path_));

  writer_.SetKeeping(true);
  writer_.AddToLogFile(u"on");
  // Neither "lost" nor "still off" was kept for later.
  EXPECT_EQ(FileBytes(), Utf16("@on\r\n"));

  // A FIFO named as the log fails at once instead of waiting for a reader.
  const fs::path fifo = dir_ / "pipe.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  writer_.SetLogFilename(fifo.u16string());
  writer_.AddToLogFile(u"x");
  // Keeping was still on after the write above, so it is this write that switched it off.
  EXPECT_FALSE(writer_.Keeping());
}

TEST(ToolLogTag, GivesTheTagOfEachToolIndex) {
  EXPECT_EQ(qs::rt::ToolLogTag(0), u"(W): ");
  EXPECT_EQ(qs::rt::ToolLogTag(1), u"(C): ");
  EXPECT_EQ(qs::rt::ToolLogTag(2), u"(K): ");
  EXPECT_EQ(qs::rt::ToolLogTag(11), u"(API): ");
  EXPECT_EQ(qs::rt::ToolLogTag(16), u"(QS7): ");
  for (uint8_t unknown : {14, 17, 18, 255}) EXPECT_EQ(qs::rt::ToolLogTag(unknown), u"(?" u"?)");
  // For the other tools only the shape is checked: two to four capitals in parentheses, then a
  // colon and a space.
  const std::regex abbreviated(R"(\([A-Z]{2,4}\): )");
  for (uint8_t tool = 3; tool <= 15; ++tool) {
    // 11 was compared exactly above, and 14 has no tag of its own.
    if (tool == 11 || tool == 14) continue;
    std::u16string tag = qs::rt::ToolLogTag(tool);
    EXPECT_TRUE(std::regex_match(std::string(tag.begin(), tag.end()), abbreviated)) << int(tool);
  }
}

TEST_F(LogWriterTest, RuntimeLogTagFollowsTheCurrentTool) {
  qs::rt::LogWriter& log = qs::rt::RuntimeLog();
  log.SetKeeping(true);
  log.SetLogFilename(path_.u16string());
  qs::rt::SetCurrentTool(0);
  qs::rt::AddToLogFile(u"w", false);
  qs::rt::SetCurrentTool(2);
  log.AddToLogFile(u"k", false);
  // This log and the current tool outlive the test, so both are set back to a neutral state.
  qs::rt::SetCurrentTool(17);
  log.SetKeeping(false);
  log.SetLogFilename(u"");
  // The free function and the object write to the same file, each text with the tag of the tool
  // current at its call.
  EXPECT_EQ(FileBytes(), Utf16("(W): w(K): k"));
}

}  // namespace
