#include "platform/large_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace qs::rt {

void* AllocateLarge(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes < kLargeRegionBytes) {
    void* p = std::calloc(1, bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  // Map one alignment more than asked and trim both ends, so the region
  // starts on a huge-page boundary.
  const size_t align = kLargeRegionBytes;
  const size_t size = (bytes + align - 1) & ~(align - 1);
  void* raw = mmap(nullptr, size + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + align - 1) & ~(uintptr_t{align} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + size + align;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, size, MADV_HUGEPAGE);  // advice only: a kernel without it still serves the pages
  return p;
}

void FreeLarge(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kLargeRegionBytes) {
    std::free(p);
    return;
  }
  munmap(p, (bytes + kLargeRegionBytes - 1) & ~(kLargeRegionBytes - 1));
}

void DropLargeTail(void* p, size_t bytes, size_t keep) {
  if (p == nullptr || bytes < kLargeRegionBytes || keep >= bytes) return;
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = (start + keep + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = start + ((bytes + kLargeRegionBytes - 1) & ~(kLargeRegionBytes - 1));
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void* AllocatePages(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void FreePages(void* p, size_t bytes) {
  if (p != nullptr) munmap(p, bytes);
}

void AdviseHugePages(void* p, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = (begin + kLargeRegionBytes - 1) & ~uintptr_t{kLargeRegionBytes - 1};
  const uintptr_t to = (begin + bytes) & ~uintptr_t{kLargeRegionBytes - 1};
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void TouchLarge(void* p, size_t bytes) {
  // One byte in every page the region overlaps: the region need not start
  // on a page, so the steps go from the first page boundary inside it.
  constexpr uintptr_t kPage = 4096;
  if (bytes == 0) return;
  auto* b = static_cast<volatile uint8_t*>(p);
  b[0] = 0;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  for (uintptr_t at = ((start + kPage) & ~(kPage - 1)) - start; at < bytes; at += kPage) b[at] = 0;
}

void PopulateLarge(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t kPage = 4096;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

// Shared by the owner and its tasks: a task that runs after its owner is
// gone frees what it made.
struct RegionAhead::State {
  enum class Phase { kNone, kQueued, kRunning, kReady };
  std::mutex mutex;
  std::condition_variable ready_cv;
  Phase phase = Phase::kNone;
  size_t bytes = 0;
  size_t touched = 0;
  void* region = nullptr;

  void FreeRegion() {
    FreeLarge(region, bytes);
    region = nullptr;
  }
  ~State() { FreeRegion(); }
};

RegionAhead::RegionAhead() : state_(std::make_shared<State>()) {}

RegionAhead::~RegionAhead() { Drop(); }

void RegionAhead::SetRunner(Runner runner) { runner_ = std::move(runner); }

void RegionAhead::Ask(size_t bytes, size_t touched) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    switch (state_->phase) {
      case State::Phase::kRunning:
        return;  // asked again once it is ready
      case State::Phase::kReady:
        state_->FreeRegion();
        break;
      case State::Phase::kQueued:
      case State::Phase::kNone:
        break;
    }
    // A task already queued makes the new size.
    const bool queued = state_->phase == State::Phase::kQueued;
    state_->phase = State::Phase::kQueued;
    state_->bytes = bytes;
    state_->touched = std::min(bytes, touched);
    asked_ = bytes;
    if (queued) return;
  }
  runner_([state = state_] {
    size_t bytes, touched;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->phase != State::Phase::kQueued) return;  // called off
      state->phase = State::Phase::kRunning;
      bytes = state->bytes;
      touched = state->touched;
    }
    void* p = nullptr;
    try {
      p = AllocateLarge(bytes);
      TouchLarge(p, touched);
    } catch (...) {
      p = nullptr;  // the taker allocates itself (and fails there)
    }
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->region = p;
      state->phase = p != nullptr ? State::Phase::kReady : State::Phase::kNone;
    }
    state->ready_cv.notify_all();
  });
}

void* RegionAhead::Take(size_t bytes) {
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ready_cv.wait(lock, [this] { return state_->phase != State::Phase::kRunning; });
    if (state_->phase == State::Phase::kReady && state_->bytes == bytes) {
      state_->phase = State::Phase::kNone;
      asked_ = 0;
      return std::exchange(state_->region, nullptr);
    }
    state_->FreeRegion();
    state_->phase = State::Phase::kNone;
    asked_ = 0;
  }
  return AllocateLarge(bytes);
}

void RegionAhead::Drop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // A task under way keeps its region; it is freed with the state, or at
  // the next Take or Ask.
  if (state_->phase != State::Phase::kRunning) {
    state_->FreeRegion();
    state_->phase = State::Phase::kNone;
    asked_ = 0;
  }
}

}  // namespace qs::rt
