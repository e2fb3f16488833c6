// A wake-up for threads that wait under a mutex for a condition, used as a
// condition variable is (wait with a predicate, notify after the change),
// built on a futex word: a notify never waits. (The C library's condition
// variable may hold a notifying thread until threads woken earlier have run,
// which stalls a thread that hands work to busy threads.)
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/rt_export.h"

namespace qs::rt {

class RT_API TWakeUp {
 public:
  TWakeUp() = default;
  TWakeUp(const TWakeUp&) = delete;
  TWakeUp& operator=(const TWakeUp&) = delete;

  // Waits (the lock released meanwhile) until a notify, or wakes for no
  // reason, as a condition variable may: the caller checks what it waits for.
  void wait(std::unique_lock<std::mutex>& lock) { Sleep(lock, -1); }
  // Waits until pred() holds; pred is called with the lock held.
  template <class Pred>
  void wait(std::unique_lock<std::mutex>& lock, Pred pred) {
    while (!pred()) Sleep(lock, -1);
  }
  // As wait, for up to `timeout`; returns pred().
  template <class Rep, class Period, class Pred>
  bool wait_for(std::unique_lock<std::mutex>& lock, std::chrono::duration<Rep, Period> timeout, Pred pred) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return pred();
      Sleep(lock, left.count());
    }
    return true;
  }
  // Wakes one waiting thread, or all of them.
  void notify_one() { Wake(1); }
  void notify_all() { Wake(-1); }

 private:
  // Sleeps (the lock released) until a wake that comes after the call,
  // or `nanos` (-1: no limit), or a spurious wake.
  void Sleep(std::unique_lock<std::mutex>& lock, int64_t nanos);
  void Wake(int count);

  std::atomic<uint32_t> seq_{0};
  std::atomic<int32_t> waiters_{0};
};

}  // namespace qs::rt
