// The type table's memory made ready on other threads: record blocks handed
// over when the current one is full to the byte, slot tables grown while
// their next size is on its way, not begun or never run; and the chunk
// buffers the workers prepare for new jobs. Every type stays where it was
// made and is found again, and nothing hangs or leaks.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "wordlists/WordlistChunkWorkers.h"
#include "wordlists/WordlistTreeTypes.h"

namespace qs {
namespace {

bool Resident(const void* p) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char in = 0;
  void* at = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1));
  EXPECT_EQ(mincore(at, 1, &in), 0);
  return (in & 1) != 0;
}

// Runs each task at once on a thread of its own, or keeps it (held) until
// the test runs it.
struct TestRunner {
  bool hold = false;
  std::vector<std::function<void()>> held;
  rt::RegionAhead::Runner Runner() {
    return [this](std::function<void()> t) {
      if (hold) {
        held.push_back(std::move(t));
      } else {
        std::thread(std::move(t)).join();
      }
    };
  }
  void RunHeld() {
    for (auto& t : held) t();
    held.clear();
  }
};

TEST(TypeTableMemory, ArenaBlockFullToTheByteHandsOverThePreparedOne) {
  TestRunner runner;
  TWordArena arena;
  arena.SetRunner(runner.Runner());
  // Blocks double from 64 KiB: fill them to the byte until the next one is
  // mapped memory (2 MiB), which comes prepared: its pages are there before
  // anything is written to it.
  std::vector<std::pair<uint8_t*, size_t>> pieces;
  size_t block = size_t{64} << 10;
  for (size_t held = 0; held < (size_t{4} << 20); held += block, block = std::max(held, size_t{64} << 10)) {
    for (int half = 0; half < 2; ++half) {
      auto* p = static_cast<uint8_t*>(arena.Allocate(block / 2, 16));
      if (block >= rt::kLargeRegionBytes && half == 0) {
        EXPECT_TRUE(Resident(p)) << block;
      }
      std::memset(p, static_cast<int>(pieces.size() + 1), block / 2);
      pieces.emplace_back(p, block / 2);
    }
    EXPECT_EQ(arena.BytesHeld(), held + block);
  }
  for (size_t k = 0; k < pieces.size(); ++k) {
    const auto [p, n] = pieces[k];
    EXPECT_EQ(size_t{p[0]}, k + 1);
    EXPECT_EQ(size_t{p[n - 1]}, k + 1);
  }
  // A request larger than the next block is not served by it.
  auto* big = static_cast<uint8_t*>(arena.Allocate(size_t{40} << 20, 16));
  big[(size_t{40} << 20) - 1] = 1;
  arena.Clear();
  EXPECT_EQ(arena.BytesHeld(), 0u);
}

TEST(TypeTableMemory, TypesSurviveGrowthWhateverBecomesOfThePreparedTables) {
  struct Case {
    const char* what;
    bool hold;        // tasks kept: the tables grow while theirs are not begun
    bool run_late;    // ... and run afterwards (called off: they make nothing)
  };
  for (const Case c : {Case{"prepared", false, false}, Case{"not begun", true, false}, Case{"run late", true, true}}) {
    SCOPED_TRACE(c.what);
    TestRunner runner;
    runner.hold = c.hold;
    TWordTypeTable table;
    table.Reset(false, 0x0409, 1252, 2);
    table.SetMemoryRunner(runner.Runner());
    std::vector<Wordlist_tree_rec*> made;
    constexpr int kTypes = 60000;  // the slot tables grow from 1024 to 2^17
    for (int i = 0; i < kTypes; ++i) {
      const std::string w = "W" + std::to_string(i * 7919);
      made.push_back(table.Create<char>(w.data(), static_cast<uint32_t>(w.size()), nullptr, 0, 0, false));
      made.back()->division_freqs[1] = i;
      if (c.run_late && i % 997 == 0) runner.RunHeld();
    }
    for (int i = 0; i < kTypes; ++i) {
      const std::string w = "W" + std::to_string(i * 7919);
      ASSERT_EQ(table.Find<char>(w.data(), static_cast<uint32_t>(w.size()), nullptr, 0, 0), made[i]) << i;
      ASSERT_EQ(made[i]->division_freqs[1], i);
    }
    table.Clear();
    runner.RunHeld();
    table.SetMemoryRunner(nullptr);
  }
}

TEST(TypeTableMemory, NewJobsGetBuffersTheWorkersMadeReady) {
  TChunkBuffers like;
  like.raw.resize(300000);
  like.wide.resize(600004);
  like.kinds.resize(600003);
  {
    TChunkWorkers workers(3, 4);
    for (int k = 0; k < 8; ++k) {
      TChunkBuffers b = workers.NewJobBuffers(like);
      ASSERT_GE(b.raw.size(), like.raw.size());
      ASSERT_GE(b.wide.size(), like.wide.size());
      ASSERT_GE(b.kinds.size(), like.kinds.size());
      // Time for the workers to make the next (one not begun is made by the
      // caller).
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (k > 0 && k < 5) {
        // Made ready on a worker: its pages are there (the first is made
        // at once; past the jobs the queue can hold, they are made here).
        EXPECT_TRUE(Resident(b.wide.data() + b.wide.size() / 2)) << k;
        EXPECT_TRUE(Resident(b.kinds.data() + b.kinds.size() - 1)) << k;
      }
    }
  }
  // Workers stopped while buffers are asked for and not yet made.
  TChunkWorkers workers(1, 6);
  TChunkBuffers b = workers.NewJobBuffers(like);
  EXPECT_EQ(b.kinds.size(), like.kinds.size());
}

}  // namespace
}  // namespace qs
