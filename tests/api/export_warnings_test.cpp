// Warnings of an export: a question answered for the user (no dialog can be
// shown) is told to the user as a line of the failure message of the job,
// "<export>: warning: <question> (answered: no)", also when the job succeeds.
#include <gtest/gtest.h>

#include <string>

#include "api/ExportGuard.h"
#include "corpusapi.h"
#include "engine/UserNotice.h"
#include "platform/failure.h"
#include "platform/process_state.h"

namespace {

using qs::api::ExportKind;
using qs::api::RunExport;

std::u16string FailureText() {
  char16_t buf[1024];
  GetLastFailureMessage(buf, 1024);
  return buf;
}

TEST(ExportWarnings, QuestionsAnsweredForTheUserAreToldToTheUser) {
  const struct {
    ExportKind kind;
    bool fails;
    std::u16string message;  // the failure message afterwards
  } cases[] = {
      {ExportKind::kAction, false,
       u"Zip: warning: replace the archive a.zip? (answered: no)\n"
       u"Zip: warning: convert b.txt? (answered: no)"},
      {ExportKind::kJob, false,
       u"Zip: warning: replace the archive a.zip? (answered: no)\n"
       u"Zip: warning: convert b.txt? (answered: no)"},
      // A failure keeps its cause first.
      {ExportKind::kJob, true,
       u"Zip: could not write\n"
       u"Zip: warning: replace the archive a.zip? (answered: no)\n"
       u"Zip: warning: convert b.txt? (answered: no)"},
  };
  for (const auto& c : cases) {
    qs::rt::SetFailureMessage(u"an old failure");
    const int16_t result = RunExport(u"Zip", c.kind, int16_t{0}, [&] {
      EXPECT_FALSE(qs::AskUserYesNo(u"replace the archive a.zip?"));
      EXPECT_FALSE(qs::AskUserYesNo(u"convert b.txt?"));
      EXPECT_FALSE(qs::AskUserYesNo(u"replace the archive a.zip?"));  // told once
      if (c.fails) qs::rt::Fail(u"Zip: could not write");
      return static_cast<int16_t>(c.fails ? 0 : -1);
    });
    EXPECT_EQ(result, c.fails ? 0 : -1);
    EXPECT_EQ(FailureText(), c.message);
    EXPECT_TRUE(qs::rt::Warnings().empty());
  }
  // The next action starts without them.
  RunExport(u"Next", ExportKind::kAction, int16_t{0}, [] { return int16_t{-1}; });
  EXPECT_EQ(FailureText(), u"");
}

}  // namespace
