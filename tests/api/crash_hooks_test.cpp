// Crash-report hooks: the log lines of each step, nothing with logging off.
#include "api/CrashReportHooks.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "texts/ChosenTextsFileIO.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder and points the one log of the process at a file in it. SetUp
// switches logging on, so a test that wants it off must do so itself.
class CrashHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/qs_crash_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    log_ = qs::rt::PathFromUtf8(dir_ + "/run.log");
    qs::rt::RuntimeLog().SetLogFilename(log_);
    qs::rt::RuntimeLog().SetKeeping(true);
  }
  void TearDown() override {
    // The log outlives the test, so it is switched off and loses its file name before the folder
    // is removed.
    qs::rt::RuntimeLog().SetKeeping(false);
    qs::rt::RuntimeLog().SetLogFilename(u"");
    fs::remove_all(dir_);
  }
  // Puts "\n" after every line, so a part that ends in "\n" also checks where its line ends. A log
  // that cannot be read gives an empty text.
  std::u16string LogText() {
    std::string bytes;
    if (!qs::ReadFileBytes(log_, &bytes)) return {};
    std::u16string t;
    for (const auto& l : qs::TextToLines(bytes)) t += l + u"\n";
    return t;
  }
  static bool Has(const std::u16string& text, const std::u16string& part) {
    return text.find(part) != std::u16string::npos;
  }
  std::string dir_;
  std::u16string log_;
};

TEST_F(CrashHooksTest, EachStepLeavesItsLine) {
  qs::InstallCrashReportHooks();
  const std::u16string folder = qs::CrashReportFolder();
  EXPECT_FALSE(folder.empty());
  qs::TExceptionRecord rec{{u"host", u"libCorpusapi.so"}, u"libCorpusapi.so", u"boom"};
  bool handled = false, execute = false;
  qs::ExceptionNotifyHandler(rec, handled);
  EXPECT_TRUE(handled);
  // execute is checked only after the loop, so the check shows its value after the last code, 6.
  for (int a : {0, 1, 2, 3, 4, 5, 8, 6}) qs::ExceptionActionNotifyHandler(rec, a, execute);
  EXPECT_TRUE(execute);
  for (int a : {0, 2, 8, 7}) qs::ExceptionActionFailedHandler(rec, a);
  qs::LogCrashHooksClosing();
  const std::u16string t = LogText();
  // Each part is searched for on its own, so the order of the log lines is not checked. The report
  // file takes the module's name with a new extension: libCorpusapi.so gives libCorpusapi.elf.
  for (const std::u16string& part :
       {std::u16string(u"Textorium Error noticed\n"), u"Outputpath = " + folder + u"\n", std::u16string(u"Module 1: host\n"),
        std::u16string(u"Module 2: libCorpusapi.so\n"), std::u16string(u"Showing error\n"),
        std::u16string(u"finished showing\n"), u"Saving error in " + folder + u"/libCorpusapi.elf\n",
        std::u16string(u"Saved\n"), std::u16string(u"Sending email\n"), std::u16string(u"Sent email\n"),
        std::u16string(u"Quitting\n"), std::u16string(u"***"), std::u16string(u"Failed to show\n"),
        std::u16string(u"Failed to save\n"), std::u16string(u"Failed to quit\n"),
        std::u16string(u"quitting exception_handling_unit\n") + std::u16string(50, u'*') + u"\n"})
    EXPECT_TRUE(Has(t, part)) << std::string(part.begin(), part.end());
  EXPECT_EQ(t.find(u"Failed to complete"), std::u16string::npos);
}

TEST_F(CrashHooksTest, LoggingOffWritesNothingAndCaughtExceptionsSetTheFailure) {
  // The file name from SetUp stays set, so the missing run.log below is due to this switch alone.
  qs::rt::RuntimeLog().SetKeeping(false);
  qs::TExceptionRecord rec;
  bool handled = false, execute = false;
  qs::ExceptionNotifyHandler(rec, handled);
  qs::ExceptionActionNotifyHandler(rec, 0, execute);
  qs::ExceptionActionFailedHandler(rec, 0);
  qs::LogCrashHooksClosing();
  EXPECT_TRUE(handled);
  EXPECT_TRUE(execute);
  EXPECT_FALSE(fs::exists(dir_ + "/run.log"));

  // From here the log is written for the first time in this test, so the lines found below come
  // from ReportCaughtException.
  qs::rt::RuntimeLog().SetKeeping(true);
  qs::ReportCaughtException(u"ComputeWordList", u"bad things");
  EXPECT_EQ(qs::rt::FailureMessage(), u"ComputeWordList: bad things");
  const std::u16string t = LogText();
  EXPECT_TRUE(Has(t, u"Textorium Error noticed"));
  EXPECT_TRUE(Has(t, u"Showing error"));
  EXPECT_TRUE(Has(t, u"ComputeWordList: bad things"));
  EXPECT_TRUE(Has(t, u"finished showing"));
}

}  // namespace
