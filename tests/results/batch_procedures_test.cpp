// The batch record: archive names from patterns and the default handlers.
#include "results/BatchProcedures.h"

#include <gtest/gtest.h>

namespace {

// The dots of the text are dropped before it replaces "%s", so "report.v2" gives "reportv2".
// ".zip" is then added only where the name has no extension yet: "name.v2" stays as it is, while
// "100%" becomes "100%.zip". An empty pattern gives the same result as "batch_%s" would.
TEST(BatchZipName, PatternsTable) {
  struct Case {
    const char16_t* pattern;
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"%s", u"report.v2", u"reportv2.zip"},
      {u"out.zip", u"x", u"out.zip"},
      {u"%s.zip", u"a.b.c", u"abc.zip"},
      {u"res_%s", u".lst", u"res_lst.zip"},
      {u"name.v2", u"x", u"name.v2"},
      {u"100%", u"x", u"100%.zip"},
      {u"%d_%s", u"x", u"%d_x.zip"},
      {u"", u".lst", u"batch_lst.zip"},
  };
  for (const auto& c : cases) {
    qs::SetBatchZipName(c.pattern, c.text);
    EXPECT_EQ(qs::BatchProcedures().ZipShortFilename, c.expected);
    EXPECT_EQ(qs::BatchProcedures().ZipShortFilenameBase, c.expected);
  }
}

// The record is made dirty first, so the checks prove that installing resets it rather than that
// it began empty.
TEST(BatchRecord, DefaultsInstalledAndReleased) {
  qs::BatchProcedures().mode = 2;
  qs::BatchProcedures().BatchRootFolder = u"/x";
  qs::InstallBatchDefaults();
  const auto& b = qs::BatchProcedures();
  EXPECT_EQ(b.mode, 0);
  EXPECT_TRUE(b.BatchRootFolder.empty());
  ASSERT_TRUE(b.OnBatchFileNameAndMaxN);
  ASSERT_TRUE(b.OnProgressing);
  ASSERT_TRUE(b.OnZippingASection);
  // These two handlers stay empty even after installing, so code that uses them must test them
  // before a call.
  EXPECT_FALSE(b.OnZipProgress);
  EXPECT_FALSE(b.OnAddingToZip);
  b.OnBatchFileNameAndMaxN(u"a", u"b", 3);  // the handlers do nothing and are safe to call
  b.OnProgressing(1);
  b.OnZippingASection(1, 2, true, false);
  qs::ReleaseBatchProcedures();
  EXPECT_FALSE(qs::BatchProcedures().OnProgressing);
}

}  // namespace
