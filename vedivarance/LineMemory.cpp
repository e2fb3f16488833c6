// Slabs for the lines of a vedivarance: see LineMemory.h.
#include "vedivarance/LineMemory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/BaseHolder.h"
#include "platform/large_memory.h"
#include "engine/ParallelLoop.h"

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

// Ready slabs kept at most: mapped and their pages cleared (or left by
// lines that went), waiting to be cut from. They count in the memory of a
// run, so they are few: 8 MiB.
constexpr size_t kMostReady = 4;
// Filler threads at most (fewer when the workers are capped lower).
constexpr int32_t kMostFillers = 4;

struct Store {
  ~Store() {
    {
      std::lock_guard<std::mutex> lock(mu);
      quit = true;
    }
    wake.notify_all();
    for (std::thread& t : fillers) t.join();
    for (uintptr_t r : ready) rt::FreeLarge(reinterpret_cast<void*>(r), kSlabBytes);
    g_store_gone = true;
  }
  std::mutex mu;
  // Slabs by their start (a block's slab: its address rounded down to 2 MiB).
  std::unordered_map<uintptr_t, Slab> slabs;
  uintptr_t current = 0;  // the slab blocks are cut from (0: none yet)
  Slab* current_slab = nullptr;
  // Slabs ready to be cut from, so that a search does not wait for the
  // kernel to clear pages: made by long-lived filler threads (workers:
  // none when CorpusThreads() is 1), kept about as many ahead as there
  // are slabs in use (1 to kMostReady), and slabs emptied by their lines.
  std::vector<uintptr_t> ready;
  size_t wanted_ready = 0;  // what the fillers keep ready
  int32_t filling = 0;      // slabs being made ready now
  std::vector<std::thread> fillers;
  std::condition_variable wake;  // fillers wait on it for work
  std::condition_variable made;  // a slab was made ready (or failed)
  bool quit = false;
  int32_t threads = 0;  // CorpusThreads() as last asked (0: ask at the next take)
  int32_t takes_since_asked = 0;
  size_t live_blocks = 0;  // blocks cut and not yet released, over all slabs

  // Filler: maps a slab and touches its pages (outside the lock) while
  // fewer than wanted are ready or on their way.
  void Fill() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      wake.wait(lock, [this] { return quit || ready.size() + static_cast<size_t>(filling) < wanted_ready; });
      if (quit) return;
      ++filling;
      lock.unlock();
      uintptr_t next = 0;
      try {
        next = NewSlab();
        TouchSlab(next);
      } catch (...) {
        // No memory to spare: none is made ahead until the next slab is taken.
      }
      lock.lock();
      --filling;
      if (!next) {
        wanted_ready = 0;
      } else if (ready.size() < std::min(kMostReady, wanted_ready)) {
        ready.push_back(next);
      } else {
        // Emptied slabs filled the pool meanwhile, or none is wanted now.
        rt::FreeLarge(reinterpret_cast<void*>(next), kSlabBytes);
      }
      made.notify_all();
    }
  }

  // The next slab to cut from: a ready one when there is one, else one
  // mapped here (its pages cleared as they are first written). Then the
  // fillers are told how many to keep ready. Called with mu held.
  uintptr_t TakeSlab(std::unique_lock<std::mutex>& lock) {
    uintptr_t start = 0;
    // A slab on its way is partly cleared already: waiting for it costs
    // less than clearing a whole one here, but only briefly (a filler the
    // system holds up, on a busy machine, leaves the slab to be made here).
    if (ready.empty() && filling > 0)
      made.wait_for(lock, std::chrono::microseconds(200), [this] { return !ready.empty() || filling == 0; });
    if (!ready.empty()) {
      start = ready.back();
      ready.pop_back();
    } else {
      start = NewSlab();
    }
    // Asking for the thread count reads the system's processor list: it is
    // asked again after a block was cut while no line lived (a new run may
    // have set another; CutBlock then clears `threads`) or every 64 slabs.
    if (threads == 0 || ++takes_since_asked >= 64) {
      threads = CorpusThreads();
      takes_since_asked = 0;
    }
    const int32_t want_fillers = std::min(threads - 1, kMostFillers);
    while (static_cast<int32_t>(fillers.size()) < want_fillers) {
      try {
        fillers.emplace_back([this] { Fill(); });
      } catch (...) {
        break;  // no thread to spare: slabs are made when needed
      }
    }
    // Twice as many as in use (with the one taken now), so a rare word
    // keeps few slabs ready and a common one several.
    wanted_ready = fillers.empty() || threads < 2 ? 0 : std::min(kMostReady, 2 * slabs.size() + 2);
    // One filler woken a slab missing (each wake is a system call; a busy
    // filler looks for work again before it waits).
    const size_t coming = ready.size() + static_cast<size_t>(filling);
    for (size_t k = coming; k < wanted_ready && k - coming < fillers.size(); ++k) wake.notify_one();
    return start;
  }

  // A slab whose last block went (not the current one): kept ready for
  // the next lines while there is room, else unmapped. Called with mu held.
  void Retire(uintptr_t start) {
    if (ready.size() < kMostReady)
      ready.push_back(start);
    else
      rt::FreeLarge(reinterpret_cast<void*>(start), kSlabBytes);
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

namespace {
// A block of size bytes (a multiple of kAlign, at most kLineBlockLimit)
// cut from the current slab. Called with s.mu held.
void* CutBlock(Store& s, std::unique_lock<std::mutex>& lock, size_t size) {
  // The first line of a new run: the thread count is asked again at the next take.
  if (s.live_blocks == 0) s.threads = 0;
  Slab* slab = s.current_slab;
  if (!slab || slab->used + size > kSlabBytes) {
    // The full slab stays until its last block goes (or goes now when it has none).
    if (slab && slab->live == 0) {
      s.slabs.erase(s.current);
      s.Retire(s.current);
    }
    s.current = 0;
    s.current_slab = nullptr;
    const uintptr_t start = s.TakeSlab(lock);
    slab = &s.slabs[start];
    *slab = Slab{};
    s.current = start;
    s.current_slab = slab;
  }
  void* p = reinterpret_cast<void*>(s.current + slab->used);
  slab->used += size;
  ++slab->live;
  ++s.live_blocks;
  return p;
}

size_t BlockSize(size_t bytes) { return (std::max<size_t>(bytes, 1) + kAlign - 1) & ~(kAlign - 1); }
}  // namespace

void* AllocateLineBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (!kSlabs || bytes > kLineBlockLimit) return ::operator new(bytes);
  Store& s = TheStore();
  std::unique_lock<std::mutex> lock(s.mu);
  return CutBlock(s, lock, BlockSize(bytes));
}

void AllocateLineBlocks(const size_t* bytes, size_t n, void** out) {
  if (!kSlabs) {
    for (size_t k = 0; k < n; ++k) out[k] = nullptr;
    try {
      for (size_t k = 0; k < n; ++k) out[k] = ::operator new(std::max<size_t>(bytes[k], 1));
    } catch (...) {
      for (size_t k = 0; k < n; ++k) ::operator delete(out[k]);
      throw;
    }
    return;
  }
  for (size_t k = 0; k < n; ++k) out[k] = nullptr;
  try {
    Store& s = TheStore();
    std::unique_lock<std::mutex> lock(s.mu);
    for (size_t k = 0; k < n; ++k)
      if (bytes[k] <= kLineBlockLimit) out[k] = CutBlock(s, lock, BlockSize(bytes[k]));
    lock.unlock();
    for (size_t k = 0; k < n; ++k)
      if (bytes[k] > kLineBlockLimit) out[k] = ::operator new(bytes[k]);
  } catch (...) {
    for (size_t k = 0; k < n; ++k)
      if (out[k] && !ReleaseLineBlock(out[k])) ::operator delete(out[k]);
    throw;
  }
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
  if (slab.live > 0) {
    --slab.live;
    --s.live_blocks;
  }
  if (slab.live == 0) {
    if (start == s.current) {
      slab.used = 0;  // empty: cut again from its start
    } else {
      s.slabs.erase(it);
      s.Retire(start);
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

void AllocLineWords(const size_t* n, size_t count, size_t unit, void** out) {
  const bool wide = unit == sizeof(char16_t);
  const size_t most = wide ? kLineBlockLimit / sizeof(char16_t) : kLineBlockLimit - 1;
  // The words cut from the slabs first, together; the empty and the long
  // ones as AllocLineWordW and AllocLineWordA make them.
  std::vector<size_t> bytes;
  std::vector<size_t> which;
  std::vector<void*> blocks;
  for (size_t k = 0; k < count; ++k) {
    out[k] = nullptr;
    if (n[k] == 0 || n[k] > most) continue;
    bytes.push_back((n[k] + 1) * unit);
    which.push_back(k);
  }
  blocks.resize(bytes.size());
  AllocateLineBlocks(bytes.data(), bytes.size(), blocks.data());
  for (size_t i = 0; i < which.size(); ++i) {
    out[which[i]] = blocks[i];
    if (wide)
      static_cast<char16_t*>(blocks[i])[n[which[i]]] = u'\0';
    else
      static_cast<char*>(blocks[i])[n[which[i]]] = '\0';
  }
  try {
    for (size_t k = 0; k < count; ++k) {
      if (out[k]) continue;
      out[k] = wide ? static_cast<void*>(AllocLineWordW(n[k])) : static_cast<void*>(AllocLineWordA(n[k]));
    }
  } catch (...) {
    for (size_t k = 0; k < count; ++k)
      if (out[k] && !ReleaseLineBlock(out[k])) DisposeWord(out[k]);
    throw;
  }
}

void ReleaseReadyLineSlabs() {
  if (!kSlabs) return;
  Store& s = TheStore();
  std::vector<uintptr_t> ready;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.wanted_ready = 0;
    ready.swap(s.ready);
  }
  for (uintptr_t r : ready) rt::FreeLarge(reinterpret_cast<void*>(r), kSlabBytes);
}

size_t LineSlabsReady() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.ready.size();
}

size_t LineSlabCount() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.slabs.size();
}

}  // namespace qs
