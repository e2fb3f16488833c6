// The steps after a word list's last text (types in order, rows, the order
// check of the rows) split over threads: n items in contiguous parts, one
// part per thread, the calling thread taking the first. With one thread, or
// too few items to be worth a thread, everything runs on the calling thread
// and no thread is started. A part never calls the host (no yield, no
// progress); a failure in a part is thrown on the calling thread once every
// part has ended.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace qs {

// Parts that n items make with `threads` threads when each part is to hold
// at least `least` items (1 when threads <= 1 or n is small).
inline size_t EndPartsFor(size_t n, int32_t threads, size_t least) {
  if (threads <= 1 || least == 0) return 1;
  return std::clamp<size_t>(n / least, 1, static_cast<size_t>(threads));
}

// The first item of part k when n items make `parts` parts (k == parts
// gives n): the parts' sizes differ by at most one.
inline size_t EndPartBound(size_t n, size_t parts, size_t k) { return n / parts * k + std::min(k, n % parts); }

// Calls part(k, first, last) for parts k = 0..parts-1 that cover [0, n) in
// order, item ranges [first, last); parts > 1 run at once on parts-1 new
// threads and the calling thread.
template <class Part>
void RunEndParts(size_t n, size_t parts, Part&& part) {
  parts = std::clamp<size_t>(parts, 1, std::max<size_t>(n, 1));
  auto bounds = [n, parts](size_t k) { return EndPartBound(n, parts, k); };
  if (parts == 1) {
    part(size_t{0}, size_t{0}, n);
    return;
  }
  std::vector<std::exception_ptr> failures(parts);
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  auto run = [&](size_t k) {
    try {
      part(k, bounds(k), bounds(k + 1));
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  try {
    for (size_t k = 1; k < parts; ++k) threads.emplace_back(run, k);
  } catch (...) {
    // No thread to be had: the parts not started run here.
    for (size_t k = threads.size() + 1; k < parts; ++k) run(k);
  }
  run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
}

}  // namespace qs
