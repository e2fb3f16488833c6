// Slabs for the lines of a vedivarance: see LineMemory.h.
#include "vedivarance/LineMemory.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <unordered_map>

#include "engine/BaseHolder.h"
#include "platform/large_memory.h"
#include "wordlists/WordlistChunkWorkers.h"

namespace qs {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlabs = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSlabs = false;
#else
constexpr bool kSlabs = true;
#endif
#else
constexpr bool kSlabs = true;
#endif

constexpr size_t kSlabBytes = rt::kLargeRegionBytes;  // 2 MiB, aligned to 2 MiB
constexpr size_t kAlign = 16;
static_assert(kLineBlockLimit <= kSlabBytes / 4);

struct Slab {
  size_t used = 0;   // bytes cut so far
  size_t live = 0;   // blocks not yet released
};

// Set once the store is destroyed (at unload): a line released after that
// is left to the process (its slab went with the mapping anyway).
bool g_store_gone = false;

// A fresh slab, aligned to its size; throws std::bad_alloc.
uintptr_t NewSlab() {
  void* region = rt::AllocateLarge(kSlabBytes);
  const auto start = reinterpret_cast<uintptr_t>(region);
  if ((start & (kSlabBytes - 1)) != 0) {  // not aligned: no block could find its slab
    rt::FreeLarge(region, kSlabBytes);
    throw std::bad_alloc();
  }
  return start;
}

// The kernel clears a page at its first write: one write a page.
void TouchSlab(uintptr_t start) {
  volatile char* p = reinterpret_cast<volatile char*>(start);
  for (size_t i = 0; i < kSlabBytes; i += 4096) p[i] = 0;
}

struct Store {
  ~Store() {
    if (filler.joinable()) filler.join();
    if (filled) rt::FreeLarge(reinterpret_cast<void*>(filled), kSlabBytes);
    g_store_gone = true;
  }
  std::mutex mu;
  // Slabs by their start (a block's slab: its address rounded down to 2 MiB).
  std::unordered_map<uintptr_t, Slab> slabs;
  uintptr_t current = 0;  // the slab blocks are cut from (0: none yet)
  Slab* current_slab = nullptr;
  // The next slab, mapped and its pages cleared by a thread of its own
  // while the current one fills, so that a search does not wait for the
  // kernel to clear its pages (0: none).
  std::thread filler;
  std::atomic<bool> filler_done{false};
  uintptr_t filled = 0;  // written by the filler before filler_done

  // The next slab: the one made ready ahead when it is ready (a filler
  // still at work is not waited for: the slab is made here and the
  // filler's is the next one). Then the one after it is made ready. Called
  // with mu held.
  uintptr_t TakeSlab() {
    uintptr_t start = 0;
    if (filler.joinable() && filler_done.load(std::memory_order_acquire)) {
      filler.join();
      start = std::exchange(filled, 0);
    }
    if (!start) start = NewSlab();
    // The filler is a worker: none when the workers are capped at one.
    if (filler.joinable() || WordlistThreads() < 2) return start;
    filler_done.store(false, std::memory_order_relaxed);
    try {
      filler = std::thread([this] {
        try {
          const uintptr_t next = NewSlab();
          TouchSlab(next);
          filled = next;
        } catch (...) {
          // None ready: the next slab is made when it is needed.
        }
        filler_done.store(true, std::memory_order_release);
      });
    } catch (...) {
      // No thread to spare: the same, made when needed.
    }
    return start;
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

void* AllocateLineBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (!kSlabs || bytes > kLineBlockLimit) return ::operator new(bytes);
  const size_t size = (bytes + kAlign - 1) & ~(kAlign - 1);
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  Slab* slab = s.current_slab;
  if (!slab || slab->used + size > kSlabBytes) {
    // The full slab stays until its last block goes (or goes now when it has none).
    if (slab && slab->live == 0) {
      rt::FreeLarge(reinterpret_cast<void*>(s.current), kSlabBytes);
      s.slabs.erase(s.current);
    }
    s.current = 0;
    s.current_slab = nullptr;
    const uintptr_t start = s.TakeSlab();
    slab = &s.slabs[start];
    *slab = Slab{};
    s.current = start;
    s.current_slab = slab;
  }
  void* p = reinterpret_cast<void*>(s.current + slab->used);
  slab->used += size;
  ++slab->live;
  return p;
}

bool ReleaseLineBlock(void* p) {
  if (!p || !kSlabs) return false;
  if (g_store_gone) return !IsSharedEmptyWord(p);
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kSlabBytes} - 1);
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  const auto it = s.slabs.find(start);
  if (it == s.slabs.end()) return false;
  Slab& slab = it->second;
  if (slab.live > 0) --slab.live;
  if (slab.live == 0) {
    if (start == s.current) {
      slab.used = 0;  // empty: cut again from its start
    } else {
      rt::FreeLarge(reinterpret_cast<void*>(start), kSlabBytes);
      s.slabs.erase(it);
    }
  }
  return true;
}

bool LineSlabsEnabled() { return kSlabs; }

char16_t* AllocLineWordW(size_t n) {
  if (n == 0) return AllocWordW(0);
  if (n > kLineBlockLimit / sizeof(char16_t)) return AllocWordW(n);
  auto* w = static_cast<char16_t*>(AllocateLineBlock((n + 1) * sizeof(char16_t)));
  w[n] = u'\0';
  return w;
}

char* AllocLineWordA(size_t n) {
  if (n == 0) return AllocWordA(0);
  if (n >= kLineBlockLimit) return AllocWordA(n);
  auto* w = static_cast<char*>(AllocateLineBlock(n + 1));
  w[n] = '\0';
  return w;
}

size_t LineSlabCount() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.slabs.size();
}

}  // namespace qs
