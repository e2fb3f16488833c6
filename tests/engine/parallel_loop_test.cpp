// The thread budget and the parallel loops: every job once, every thread
// joined before a failure is thrown, the lowest failing index's failure,
// inline with one thread.
#include "engine/ParallelLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qs {
namespace {

// Sets CORPUS_THREADS for one test and puts the old value back.
class TThreadsVariable {
 public:
  explicit TThreadsVariable(const char* value) {
    if (const char* old = std::getenv("CORPUS_THREADS")) old_ = old;
    if (value)
      setenv("CORPUS_THREADS", value, 1);
    else
      unsetenv("CORPUS_THREADS");
  }
  ~TThreadsVariable() {
    if (old_)
      setenv("CORPUS_THREADS", old_->c_str(), 1);
    else
      unsetenv("CORPUS_THREADS");
  }

 private:
  std::optional<std::string> old_;
};

TEST(ParallelLoop, BudgetFollowsTheVariable) {
  const auto cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  const struct {
    const char* value;
    int32_t expected;  // 0: the default (every core)
  } cases[] = {{"3", 3}, {"1", 1}, {"100", 64}, {"0", 0}, {"-2", 0}, {"4x", 0}, {"", 0}, {nullptr, 0}};
  for (const auto& c : cases) {
    TThreadsVariable set(c.value);
    EXPECT_EQ(CorpusThreads(), c.expected ? c.expected : std::min(cores, 256)) << (c.value ? c.value : "(unset)");
  }
}

TEST(ParallelLoop, OneThreadRunsInlineInOrder) {
  for (size_t threads : {size_t{0}, size_t{1}}) {
    std::vector<size_t> order;
    std::set<std::thread::id> ids;
    ParallelFor(5, threads, [&](size_t j) {
      order.push_back(j);
      ids.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ids, std::set<std::thread::id>{std::this_thread::get_id()});
  }
  // One job is not worth a thread either.
  std::thread::id ran_on;
  ParallelFor(1, 8, [&](size_t) { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  size_t bodies = 0;
  RunOnThreads(1, [&](size_t w) {
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(std::this_thread::get_id(), ran_on);
    ++bodies;
  });
  EXPECT_EQ(bodies, 1u);
}

TEST(ParallelLoop, EveryJobOnceOnSeveralThreads) {
  constexpr size_t n = 2000;
  std::vector<std::atomic<int>> runs(n);
  ParallelFor(n, 6, [&](size_t j) { runs[j]++; });
  for (size_t j = 0; j < n; ++j) ASSERT_EQ(runs[j].load(), 1) << j;
  ParallelFor(0, 6, [&](size_t) { ADD_FAILURE() << "no job to run"; });
}

TEST(ParallelLoop, FailureThrownOnceEveryJobHasEnded) {
  for (size_t threads : {size_t{1}, size_t{4}}) {
    constexpr size_t n = 40;
    std::atomic<size_t> ended{0};
    std::atomic<int> inside{0};
    try {
      ParallelFor(n, threads, [&](size_t j) {
        ++inside;
        // Job 7 fails last in time on several threads: still its failure is thrown.
        std::this_thread::sleep_for(std::chrono::microseconds(j == 7 ? 30000 : j % 3 == 0 ? 2000 : 100));
        --inside;
        ++ended;
        if (j == 29) throw std::runtime_error("29");
        if (j == 7) throw std::runtime_error("7");
        if (j == 33) throw std::logic_error("33");
      });
      ADD_FAILURE() << "no failure thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "7") << threads;  // the lowest index that failed
    }
    EXPECT_EQ(ended.load(), n) << threads;  // a failure does not stop the others
    EXPECT_EQ(inside.load(), 0) << threads;
  }
}

TEST(ParallelLoop, WaitingRunsOnTheCallingThreadUntilTheWorkersEnd) {
  // The calling thread's job waits until a worker has begun one, which
  // takes long: the calling thread runs out of jobs first and waits.
  const std::thread::id caller = std::this_thread::get_id();
  for (bool failing_wait : {false, true}) {
    constexpr size_t n = 4;
    std::vector<std::atomic<bool>> done(n);
    std::atomic<bool> worker_began{false};
    auto job = [&](size_t j) {
      if (std::this_thread::get_id() == caller) {
        for (int k = 0; k < 5000 && !worker_began.load(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        worker_began = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      done[j] = true;
    };
    auto wait = [&] {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      if (failing_wait) throw std::runtime_error("stop");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    if (failing_wait)
      EXPECT_THROW(ParallelFor(n, 4, job, wait), std::runtime_error);  // thrown once the workers are joined
    else
      ParallelFor(n, 4, job, wait);
    for (size_t j = 0; j < n; ++j) EXPECT_TRUE(done[j].load()) << j;
  }
}

TEST(ParallelLoop, RunOnThreadsJoinsAllAndThrowsTheLowestFailure) {
  std::mutex mu;
  std::set<size_t> ran;
  std::set<std::thread::id> ids;
  std::atomic<size_t> ended{0};
  const std::thread::id caller = std::this_thread::get_id();
  try {
    RunOnThreads(4, [&](size_t w) {
      {
        std::lock_guard<std::mutex> hold(mu);
        ran.insert(w);
        ids.insert(std::this_thread::get_id());
        if (w == 0) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(w == 3 ? 20 : 1));
      ++ended;
      if (w == 3) throw std::runtime_error("3");
      if (w == 2) throw std::runtime_error("2");
    });
    ADD_FAILURE() << "no failure thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "2");
  }
  EXPECT_EQ(ended.load(), 4u);
  EXPECT_EQ(ran, (std::set<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(ids.size(), 4u);
}

}  // namespace
}  // namespace qs
