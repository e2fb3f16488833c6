// The steps after a word list's last text (sort keys, types in order, rows,
// the order check of the rows) split over threads: n items in contiguous
// parts, taken one after another by up to `threads` threads (the calling
// thread one of them), so that a thread that gets little of the machine
// holds up the others by one part at most. With one thread, or too few
// items to be worth a thread, everything runs on the calling thread and no
// thread is started. A part never calls the host (no yield, no progress); a
// failure in a part is thrown on the calling thread once every thread has
// ended.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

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
// order, item ranges [first, last), on up to `threads` threads (parts-1 new
// ones at most). Which thread runs a part is not fixed: a part touches only
// what is its own.
template <class Part>
void RunEndParts(size_t n, size_t parts, int32_t threads, Part&& part) {
  parts = std::clamp<size_t>(parts, 1, std::max<size_t>(n, 1));
  const size_t workers = std::min(parts, static_cast<size_t>(std::max(threads, 1)));
  if (workers <= 1) {
    for (size_t k = 0; k < parts; ++k) part(k, EndPartBound(n, parts, k), EndPartBound(n, parts, k + 1));
    return;
  }
  std::vector<std::exception_ptr> failures(parts);
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t k = next.fetch_add(1); k < parts; k = next.fetch_add(1)) {
      try {
        part(k, EndPartBound(n, parts, k), EndPartBound(n, parts, k + 1));
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> started;
  started.reserve(workers - 1);
  try {
    for (size_t t = 1; t < workers; ++t) started.emplace_back(run);
  } catch (...) {
    // No more threads to be had: those started and this one take the parts.
  }
  run();
  for (std::thread& t : started) t.join();
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
}

}  // namespace qs
