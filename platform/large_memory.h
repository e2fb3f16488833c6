// Memory for large tables that are read at random (hash slots, type
// records): regions of 2 MiB and more are mapped anonymously, aligned to
// 2 MiB and offered to the kernel for huge pages, which cuts the TLB misses
// and page faults of scattered access. Smaller requests come from the heap.
// Memory is zero-filled either way. A RegionAhead has such a region made
// ready on another thread before it is needed.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/rt_export.h"

namespace qs::rt {

// Size from which a request is mapped rather than taken from the heap.
inline constexpr size_t kLargeRegionBytes = size_t{2} << 20;

// Zero-filled memory of the given size (nullptr when bytes is 0); throws
// std::bad_alloc when there is none. Free it with FreeLarge and the same size.
RT_API void* AllocateLarge(size_t bytes);
RT_API void FreeLarge(void* p, size_t bytes);
// Gives the system back the whole pages of a region from AllocateLarge
// (bytes its size) that lie past its first `keep` bytes: they read as zeros
// again. Nothing is done for a region small enough to come from the heap.
RT_API void DropLargeTail(void* p, size_t bytes, size_t keep);
// Writes a zero to the first byte of every 4 KiB page of the region, so that
// the system supplies its pages now, on this thread, instead of at first
// use. For memory that is zero-filled or not yet written.
RT_API void TouchLarge(void* p, size_t bytes);
// Has the system supply the pages of the whole pages within the region now,
// leaving their bytes as they are, so that another thread may be writing
// the region meanwhile. Advice only: without kernel support nothing happens.
RT_API void PopulateLarge(void* p, size_t bytes);

// Zero-filled memory in whole pages mapped for it alone (nullptr when bytes
// is 0); throws std::bad_alloc. FreePages (with the same size) gives the
// pages back to the system at once, where the heap would keep them for its
// own later use: for blocks of some hundred KiB that go while others stay.
RT_API void* AllocatePages(size_t bytes);
RT_API void FreePages(void* p, size_t bytes);

// Asks for huge pages for the 2 MiB-aligned part of a region (advice only):
// a buffer of megabytes then costs a few page faults instead of hundreds.
RT_API void AdviseHugePages(void* p, size_t bytes);

// Room for n elements in a vector, on huge pages where the memory allows
// them (the elements are kept; nothing is done when there is room).
template <class V>
void ReserveOnLargePages(V& v, size_t n) {
  using T = typename V::value_type;
  if (v.capacity() >= n) return;
  if (n * sizeof(T) < kLargeRegionBytes) {
    v.reserve(n);
    return;
  }
  V fresh;
  fresh.reserve(n + kLargeRegionBytes / sizeof(T));
  AdviseHugePages(fresh.data(), fresh.capacity() * sizeof(T));
  fresh.assign(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(fresh);
}

// Room for `more` elements beyond the size, growing by doubling as
// push_back does, on huge pages once the vector is large: a vector that
// grows one element at a time then costs a few page faults a doubling.
template <class V>
void GrowOnLargePages(V& v, size_t more = 1) {
  if (v.capacity() - v.size() >= more) return;
  ReserveOnLargePages(v, std::max(v.size() + more, 2 * v.capacity()));
}

// A fixed number of trivially copyable T, zero-initialised, in large memory.
template <class T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LargeArray() = default;
  explicit LargeArray(size_t n) : p_(static_cast<T*>(AllocateLarge(n * sizeof(T)))), n_(n) {}
  ~LargeArray() { FreeLarge(p_, n_ * sizeof(T)); }
  LargeArray(LargeArray&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  LargeArray& operator=(LargeArray&& o) noexcept {
    if (this != &o) {
      FreeLarge(p_, n_ * sizeof(T));
      p_ = std::exchange(o.p_, nullptr);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;

  size_t size() const { return n_; }
  T* data() { return p_; }
  const T* data() const { return p_; }
  T& operator[](size_t i) { return p_[i]; }
  const T& operator[](size_t i) const { return p_[i]; }
  T* begin() { return p_; }
  T* end() { return p_ + n_; }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + n_; }
  // Takes over the memory of n elements from AllocateLarge(n * sizeof(T)).
  static LargeArray Adopt(void* p, size_t n) {
    LargeArray a;
    a.p_ = static_cast<T*>(p);
    a.n_ = n;
    return a;
  }
  // Gives back the pages past the first n elements (DropLargeTail): the
  // elements there read as zeros again.
  void DropFrom(size_t n) { DropLargeTail(p_, n_ * sizeof(T), n * sizeof(T)); }
  // Sets every element to zero bytes.
  void Zero() {
    if (n_ > 0) std::memset(static_cast<void*>(p_), 0, n_ * sizeof(T));
  }

 private:
  T* p_ = nullptr;
  size_t n_ = 0;
};

// One region of large memory (AllocateLarge) allocated and touched ahead of
// need by a task given to a runner (another thread), so that the thread
// that takes it meets no fresh page. Without a runner, Take allocates as
// AllocateLarge does. A region not taken is freed, by the owner or, when the
// owner is gone, by the task.
class RT_API RegionAhead {
 public:
  // Runs a task on another thread, or drops it (it is then never run).
  using Runner = std::function<void(std::function<void()>)>;

  RegionAhead();
  ~RegionAhead();
  RegionAhead(const RegionAhead&) = delete;
  RegionAhead& operator=(const RegionAhead&) = delete;

  // Where preparations run from now on (empty: none; what is on its way
  // stays).
  void SetRunner(Runner runner);
  // Has a region of `bytes` prepared, its first `touched` bytes' pages there
  // (all by default), unless one of that size is on its way or ready (a
  // ready one of another size is freed first).
  void Prepare(size_t bytes, size_t touched = SIZE_MAX) {
    if (runner_ && asked_ != bytes) Ask(bytes, touched);
  }
  // Runs a task on the runner (dropped without one).
  void Run(std::function<void()> task) {
    if (runner_) runner_(std::move(task));
  }
  bool HasRunner() const { return static_cast<bool>(runner_); }
  // A zero-filled region of `bytes` (free it with FreeLarge): the prepared
  // one when its size is that (waiting when its task is under way), else a
  // new one. A preparation not yet begun is called off.
  void* Take(size_t bytes);
  // Frees a prepared region and calls off a preparation not yet begun.
  void Drop();

 private:
  struct State;
  void Ask(size_t bytes, size_t touched);
  Runner runner_;
  size_t asked_ = 0;  // the size on its way or ready (0: none)
  std::shared_ptr<State> state_;
};

}  // namespace qs::rt
