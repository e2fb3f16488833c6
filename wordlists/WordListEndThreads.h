// The steps after a word list's last text (sort keys, types in order, rows,
// the order check of the rows) split over threads: n items in contiguous
// parts, taken one after another by up to `threads` threads (the calling
// thread one of them), so that a thread that gets little of the machine
// holds up the others by one part at most. With one thread, or too few
// items to be worth a thread, everything runs on the calling thread and no
// thread is started. A part never calls the host (no yield, no progress); a
// failure in a part is thrown on the calling thread once every part has
// ended.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "results/PartHelpers.h"

namespace qs {

// Parts a thread has to take at most, on average.
inline constexpr size_t kEndPartsPerThread = 4;

// Parts that n items make with `threads` threads when each part is to hold
// at least `least` items (1 when threads <= 1 or n is small).
inline size_t EndPartsFor(size_t n, int32_t threads, size_t least) {
  if (threads <= 1 || least == 0) return 1;
  return std::clamp<size_t>(n / least, 1, static_cast<size_t>(threads) * kEndPartsPerThread);
}

// The first item of part k when n items make `parts` parts (k == parts
// gives n): the parts' sizes differ by at most one.
inline size_t EndPartBound(size_t n, size_t parts, size_t k) { return n / parts * k + std::min(k, n % parts); }

// Calls part(k, first, last) for parts k = 0..parts-1 that cover [0, n) in
// order, item ranges [first, last), on the process's part helpers with the
// calling thread (up to `threads` threads in all when the helpers were made
// for as many). Which thread runs a part is not fixed: a part touches only
// what is its own.
template <class Part>
void RunEndParts(size_t n, size_t parts, int32_t threads, Part&& part) {
  parts = std::clamp<size_t>(parts, 1, std::max<size_t>(n, 1));
  const size_t workers = std::min(parts, static_cast<size_t>(std::max(threads, 1)));
  auto one = [&](size_t k) { part(k, EndPartBound(n, parts, k), EndPartBound(n, parts, k + 1)); };
  if (workers <= 1) {
    for (size_t k = 0; k < parts; ++k) one(k);
    return;
  }
  SharedPartHelpers(workers - 1)->Run(parts, one);
}

}  // namespace qs
