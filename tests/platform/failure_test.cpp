// Recording a failure: the message a host reads and the log line, written by
// one call; the "unless already said" form; the words of a caught exception.
#include "platform/failure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace {

namespace fs = std::filesystem;
namespace rt = qs::rt;

class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "failureXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    rt::SetCurrentTool(0);  // the word-list tool: lines tagged "(W): "
    rt::RuntimeLog().SetLogFilename((dir_ / "run.log").u16string());
    rt::RuntimeLog().SetKeeping(true);
    rt::ClearFailureMessage();
  }
  void TearDown() override {
    rt::RuntimeLog().SetKeeping(false);
    rt::RuntimeLog().SetLogFilename(u"");
    rt::ClearFailureMessage();
    rt::SetCurrentTool(17);
    fs::remove_all(dir_);
  }
  // The log as ASCII (every second byte of UTF-16LE after the byte-order mark).
  std::string Log() const {
    std::ifstream in(dir_ / "run.log", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i];
    return out;
  }
  fs::path dir_;
};

TEST_F(FailureTest, FailSetsTheMessageAndWritesTheLogLine) {
  rt::Fail(u"could not read x.lst");
  EXPECT_EQ(rt::FailureMessage(), u"could not read x.lst");
  EXPECT_EQ(Log(), "(W): could not read x.lst\r\n");
  // A later failure replaces the message and adds its line.
  rt::Fail(u"second");
  EXPECT_EQ(rt::FailureMessage(), u"second");
  EXPECT_EQ(Log(), "(W): could not read x.lst\r\n(W): second\r\n");
}

TEST_F(FailureTest, UnlessSaidKeepsTheDeeperWords) {
  rt::FailUnlessSaid(u"first");
  EXPECT_EQ(rt::FailureMessage(), u"first");
  rt::FailUnlessSaid(u"the export's own words");
  EXPECT_EQ(rt::FailureMessage(), u"first");
  EXPECT_EQ(Log(), "(W): first\r\n");
}

TEST_F(FailureTest, CaughtExceptionsAreNamedByTheirText) {
  const auto words = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return rt::CaughtExceptionText();
    }
    return std::u16string(u"nothing thrown");
  };
  EXPECT_EQ(words([] { throw std::runtime_error("row count past the end"); }), u"row count past the end");
  EXPECT_EQ(words([] { throw std::runtime_error(""); }), u"an exception without a message");
  EXPECT_EQ(words([] { throw 42; }), u"unknown exception");
  // Inside a nested handler the inner exception is the one named.
  try {
    throw std::logic_error("outer");
  } catch (...) {
    EXPECT_EQ(words([] { throw std::length_error("inner"); }), u"inner");
    EXPECT_EQ(rt::CaughtExceptionText(), u"outer");
  }
  EXPECT_EQ(rt::CaughtExceptionText(), u"unknown exception");  // outside any handler
}

}  // namespace
