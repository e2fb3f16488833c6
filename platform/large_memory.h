// Memory for large tables that are read at random (hash slots, type
// records): regions of 2 MiB and more are mapped anonymously, aligned to
// 2 MiB and offered to the kernel for huge pages, which cuts the TLB misses
// and page faults of scattered access. Smaller requests come from the heap.
// Memory is zero-filled either way.
#pragma once

#include <cstddef>
#include <cstring>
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
  // Sets every element to zero bytes.
  void Zero() {
    if (n_ > 0) std::memset(static_cast<void*>(p_), 0, n_ * sizeof(T));
  }

 private:
  T* p_ = nullptr;
  size_t n_ = 0;
};

}  // namespace qs::rt
