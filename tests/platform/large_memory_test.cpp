// Regions made ready ahead of need: the region taken is the one prepared
// (its pages are there before it is written) and zero-filled; a preparation
// not begun, of another size, dropped by the runner or outliving its owner
// never hands out a wrong region, hangs or crashes.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/large_memory.h"

namespace qs::rt {
namespace {

constexpr size_t kBytes = size_t{4} << 20;  // mapped, not from the heap

// Pages of [p, p + bytes) that are in memory.
size_t ResidentPages(const void* p, size_t bytes) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  EXPECT_EQ(mincore(const_cast<void*>(p), bytes, in.data()), 0);
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

bool AllZero(const void* p, size_t bytes) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < bytes; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// Every page a region overlaps is supplied, wherever in a page it starts
// (a buffer from the heap seldom starts on one), and no page past it.
TEST(LargeMemory, TouchReachesEveryPageOfAnUnalignedRegion) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  ASSERT_EQ(page, 4096u);
  const size_t mapped = 8 * page;
  void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* b = static_cast<uint8_t*>(m);
  // [4000, 16288) overlaps pages 0 to 3; a step of a page from its start
  // would end in page 2.
  TouchLarge(b + 4000, 3 * page);
  EXPECT_EQ(ResidentPages(b, 4 * page), 4u);
  EXPECT_EQ(ResidentPages(b + 4 * page, 4 * page), 0u);
  TouchLarge(b + 5 * page, 0);
  EXPECT_EQ(ResidentPages(b + 5 * page, page), 0u);
  EXPECT_TRUE(AllZero(b, mapped));
  munmap(m, mapped);
}

// A runner that keeps its tasks until the test runs them.
struct HeldTasks {
  std::vector<std::function<void()>> tasks;
  RegionAhead::Runner Runner() {
    return [this](std::function<void()> t) { tasks.push_back(std::move(t)); };
  }
  void RunAll() {
    for (auto& t : tasks) t();
    tasks.clear();
  }
};

TEST(RegionAhead, TakesThePreparedRegionWithItsPagesThere) {
  RegionAhead ahead;
  std::vector<std::thread> threads;
  ahead.SetRunner([&threads](std::function<void()> t) { threads.emplace_back(std::move(t)); });
  ahead.Prepare(kBytes);
  ahead.Prepare(kBytes);  // on its way already: no second task
  ASSERT_EQ(threads.size(), 1u);
  // Taken at once: waits for the task under way, or calls it off.
  void* p = ahead.Take(kBytes);
  for (auto& t : threads) t.join();
  EXPECT_TRUE(AllZero(p, kBytes));
  FreeLarge(p, kBytes);

  ahead.Prepare(kBytes);
  threads.back().join();
  void* q = ahead.Take(kBytes);
  EXPECT_EQ(ResidentPages(q, kBytes) * static_cast<size_t>(sysconf(_SC_PAGESIZE)), kBytes);
  EXPECT_TRUE(AllZero(q, kBytes));
  FreeLarge(q, kBytes);
  // Nothing prepared now: a fresh region.
  void* r = ahead.Take(kBytes);
  EXPECT_EQ(ResidentPages(r, kBytes), 0u);
  FreeLarge(r, kBytes);
}

TEST(RegionAhead, APreparationThatCannotServeGivesAFreshRegion) {
  struct Case {
    const char* what;
    bool run_before_take;
    size_t taken;
  };
  for (const Case c : {Case{"not begun when taken", false, kBytes}, Case{"of another size", true, kBytes * 2}}) {
    SCOPED_TRACE(c.what);
    HeldTasks held;
    RegionAhead ahead;
    ahead.SetRunner(held.Runner());
    ahead.Prepare(kBytes);
    if (c.run_before_take) held.RunAll();
    void* p = ahead.Take(c.taken);
    EXPECT_EQ(ResidentPages(p, c.taken), 0u);
    held.RunAll();  // a task called off makes nothing
    void* q = ahead.Take(kBytes);
    EXPECT_EQ(ResidentPages(q, kBytes), 0u);
    FreeLarge(p, c.taken);
    FreeLarge(q, kBytes);
  }
}

TEST(RegionAhead, DroppedTasksAndTasksOutlivingTheOwnerAreHarmless) {
  {
    // A runner that drops its tasks (workers stopping): Take does not wait.
    RegionAhead ahead;
    ahead.SetRunner([](std::function<void()>) {});
    ahead.Prepare(kBytes);
    void* p = ahead.Take(kBytes);
    ASSERT_NE(p, nullptr);
    FreeLarge(p, kBytes);
  }
  HeldTasks held;
  {
    auto ahead = std::make_unique<RegionAhead>();
    ahead->SetRunner(held.Runner());
    ahead->Prepare(kBytes);
    held.RunAll();  // a region ready, never taken: freed with the owner
    ahead->Prepare(kBytes * 2);
    ahead.reset();
  }
  held.RunAll();  // the task of an owner that is gone
  SUCCEED();
}

}  // namespace
}  // namespace qs::rt
