#include "platform/wake_up.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

namespace qs::rt {

void TWakeUp::Sleep(std::unique_lock<std::mutex>& lock, int64_t nanos) {
  // The sequence is read with the lock held: a change made under the lock
  // after the caller's check is notified after this read, so the futex sees
  // a new value and does not sleep.
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  const uint32_t seen = seq_.load(std::memory_order_seq_cst);
  lock.unlock();
  timespec ts{};
  timespec* limit = nullptr;
  if (nanos >= 0) {
    ts.tv_sec = static_cast<time_t>(nanos / 1000000000);
    ts.tv_nsec = static_cast<long>(nanos % 1000000000);
    limit = &ts;
  }
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&seq_), FUTEX_WAIT_PRIVATE, seen, limit, nullptr, 0);
  waiters_.fetch_sub(1, std::memory_order_relaxed);
  lock.lock();
}

void TWakeUp::Wake(int count) {
  seq_.fetch_add(1, std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_seq_cst) == 0) return;
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&seq_), FUTEX_WAKE_PRIVATE, count < 0 ? INT_MAX : count, nullptr,
            nullptr, 0);
}

}  // namespace qs::rt
