// The futex wake-up used as a condition variable: a wait with a time limit
// ends at the limit when nothing changes, and hands-over between threads
// lose no wake-up (a lost one would leave a waiter asleep to its limit).
#include "platform/wake_up.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace qs::rt {
namespace {

using namespace std::chrono_literals;

TEST(WakeUp, AWaitEndsAtItsLimitWhenNothingChanges) {
  std::mutex m;
  TWakeUp w;
  std::unique_lock<std::mutex> lock(m);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(w.wait_for(lock, 20ms, [] { return false; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_TRUE(w.wait_for(lock, 1h, [] { return true; }));
}

// Threads pass a turn around a ring, each waiting for its own: every pass is
// a change under the lock followed by one notify.
TEST(WakeUp, NoWakeUpIsLostInManyHandOvers) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 5000;
  std::mutex m;
  TWakeUp w;
  int turn = 0;
  int late = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        std::unique_lock<std::mutex> lock(m);
        if (!w.wait_for(lock, 2s, [&] { return turn % kThreads == t; })) {
          ++late;
          return;
        }
        ++turn;
        lock.unlock();
        w.notify_all();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(late, 0);
  EXPECT_EQ(turn, kThreads * kRounds);
}

TEST(WakeUp, NotifyOneWakesAWaiter) {
  std::mutex m;
  TWakeUp w;
  bool ready = false;
  bool woke = false;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(m);
    woke = w.wait_for(lock, 10s, [&] { return ready; });
  });
  std::this_thread::sleep_for(10ms);
  {
    std::lock_guard<std::mutex> lock(m);
    ready = true;
  }
  const auto start = std::chrono::steady_clock::now();
  w.notify_one();
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace qs::rt
