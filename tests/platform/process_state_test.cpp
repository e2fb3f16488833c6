#include "platform/process_state.h"

#include <gtest/gtest.h>

namespace {

int g_calls = 0;
void CountingYield(void* ctx) { ++*static_cast<int*>(ctx); }

TEST(ProcessState, YieldProcReceivesItsContext) {
  int calls = 0;
  qs::rt::SetYieldProc(CountingYield, &calls);
  qs::rt::YieldNow();
  qs::rt::YieldNow();
  EXPECT_EQ(calls, 2);
  qs::rt::SetYieldProc(nullptr, nullptr);
  qs::rt::YieldNow();  // default does nothing
  EXPECT_EQ(calls, 2);
  (void)g_calls;
}

TEST(ProcessState, MaybeYieldIsThrottled) {
  int calls = 0;
  qs::rt::SetYieldProc(CountingYield, &calls);
  qs::rt::YieldNow();
  for (int i = 0; i < 100000; ++i) qs::rt::MaybeYield();
  // 100,000 cheap steps take far less than the 10 ms per host call would allow
  // for one call each.
  EXPECT_LT(calls, 1000);
  qs::rt::SetYieldProc(nullptr, nullptr);
}

TEST(ProcessState, ListLoadedFlagsIgnoreBadKinds) {
  qs::rt::SetListLoaded(2, true);
  EXPECT_TRUE(qs::rt::ListLoaded(2));
  qs::rt::SetListLoaded(7, true);
  EXPECT_FALSE(qs::rt::ListLoaded(7));
  EXPECT_FALSE(qs::rt::ListLoaded(-1));
  qs::rt::SetListLoaded(2, false);
}

}  // namespace
