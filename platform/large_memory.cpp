#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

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

}  // namespace qs::rt
