#include "results/PartHelpers.h"

#include <algorithm>
#include <chrono>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qs {

TPartHelpers::TPartHelpers(size_t helpers) {
  threads_.reserve(helpers);
  for (size_t i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this] { Loop(); });
    } catch (...) {
      break;  // no thread to spare: the calling thread does more parts
    }
  }
}

TPartHelpers::~TPartHelpers() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TPartHelpers::Run(size_t n, const std::function<void(size_t)>& part) {
  Finish();
  bool idle = false;
  if (threads_.empty() || n < 2 || !running_.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
    for (size_t j = 0; j < n; ++j) part(j);
    return;
  }
  struct Done {
    std::atomic<bool>& running;
    ~Done() { running.store(false, std::memory_order_release); }
  } done{running_};
  std::unique_lock<std::mutex> lock(mu_);
  part_ = &part;
  n_ = n;
  next_ = finished_ = 0;
  failure_ = nullptr;
  jobs_.fetch_add(1, std::memory_order_release);
  // This thread takes a part too: a helper is woken while more are left.
  const bool wake = ClaimWakes(n - 1, 1) > 0;
  lock.unlock();
  if (wake) work_.notify_one();
  lock.lock();
  while (next_ < n_) RunOne(lock);
  done_.wait(lock, [this] { return finished_ == n_; });
  part_ = nullptr;
  n_ = next_ = finished_ = 0;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TPartHelpers::Start(size_t n, std::function<void(size_t)> part) {
  Finish();
  bool idle = false;
  if (!running_.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
    // The helpers are busy with another thread's job: this one runs here.
    for (size_t j = 0; j < n; ++j) part(j);
    return;
  }
  std::unique_lock<std::mutex> lock(mu_);
  started_ = std::move(part);
  part_ = &started_;
  n_ = n;
  next_ = finished_ = 0;
  failure_ = nullptr;
  started_job_ = true;
  jobs_.fetch_add(1, std::memory_order_release);
  const bool wake = ClaimWakes(n, 1) > 0;
  lock.unlock();
  if (wake) work_.notify_one();
}

size_t TPartHelpers::ClaimWakes(size_t waiting_parts, size_t most) {
  // Helpers already on their way take parts too.
  if (waiting_parts <= waking_ || sleeping_ <= waking_) return 0;
  const size_t wakes = std::min({most, waiting_parts - waking_, sleeping_ - waking_});
  waking_ += wakes;
  return wakes;
}

void TPartHelpers::Finish() {
  std::unique_lock<std::mutex> lock(mu_);
  if (!started_job_) return;
  started_job_ = false;
  while (next_ < n_) RunOne(lock);
  done_.wait(lock, [this] { return finished_ == n_; });
  part_ = nullptr;
  n_ = next_ = finished_ = 0;
  started_ = nullptr;
  running_.store(false, std::memory_order_release);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TPartHelpers::RunOne(std::unique_lock<std::mutex>& lock, size_t wakes) {
  const size_t j = next_++;
  const std::function<void(size_t)>* part = part_;
  lock.unlock();
  for (; wakes > 0; --wakes) work_.notify_one();
  std::exception_ptr failure;
  try {
    (*part)(j);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  if (failure && !failure_) failure_ = failure;
  if (++finished_ == n_) done_.notify_all();
}

void TPartHelpers::Loop() {
  // A reader runs a chunk's work in a few jobs, one right after another: a
  // helper that has just run a part looks out for the next job a little
  // while before it sleeps, so that the job need not wait for it to wake.
  constexpr auto kLookOut = std::chrono::microseconds(30);
  bool ran = false;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (ran && !quit_ && !(part_ && next_ < n_)) {
      const uint64_t seen = jobs_.load(std::memory_order_relaxed);
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kLookOut;
      for (unsigned k = 1; jobs_.load(std::memory_order_acquire) == seen; ++k) {
#if defined(__SSE2__)
        _mm_pause();
#endif
        if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
      }
      lock.lock();
    }
    while (!quit_ && !(part_ && next_ < n_)) {
      ++sleeping_;
      work_.wait(lock);
      --sleeping_;
      // A wake is spent (a helper that finds the parts taken sleeps again).
      if (waking_ > 0) --waking_;
    }
    if (quit_) return;
    // Parts left after this one: two more sleeping helpers are woken.
    RunOne(lock, ClaimWakes(n_ - next_ - 1, 2));
    ran = true;
  }
}

std::shared_ptr<TPartHelpers> SharedPartHelpers(size_t helpers) {
  static std::mutex mu;
  static std::shared_ptr<TPartHelpers> shared;
  static size_t asked = 0;  // what the set was made for (it may have fewer)
  std::lock_guard<std::mutex> lock(mu);
  if (!shared || asked < helpers) {
    shared = std::make_shared<TPartHelpers>(helpers);
    asked = helpers;
  }
  return shared;
}

}  // namespace qs
