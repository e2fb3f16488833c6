#pragma once
// A sort of many plain records on the threads: the records are sorted in
// parts, one part a thread, and the parts are merged in pairs, round after
// round. For an order in which no two records are equal the result is the
// one std::sort gives; equal records may end in any order among themselves.

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ParallelLoop.h"
#include "platform/large_memory.h"
#include "platform/process_state.h"

namespace qs {

template <class T, class Less>
void SortOnThreads(std::vector<T>& v, Less less, size_t threads = static_cast<size_t>(CorpusThreads())) {
  static_assert(std::is_trivially_copyable_v<T>);
  // Below this a sort on one thread costs less than starting others.
  constexpr size_t kFewest = size_t{1} << 16;
  const size_t n = v.size();
  size_t parts = std::min<size_t>(threads, n / kFewest);
  if (parts < 2) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  std::vector<size_t> at(parts + 1);
  for (size_t p = 0; p <= parts; ++p) at[p] = n * p / parts;
  ParallelFor(
      parts, parts, [&](size_t p) { std::sort(v.begin() + at[p], v.begin() + at[p + 1], less); },
      [] { rt::MaybeYield(); });
  rt::LargeArray<T> spare(n);
  T* from = v.data();
  T* to = spare.data();
  while (at.size() > 2) {
    const size_t runs = at.size() - 1;
    const size_t pairs = (runs + 1) / 2;
    ParallelFor(
        pairs, pairs,
        [&](size_t k) {
          const size_t a = at[2 * k], b = at[std::min(2 * k + 1, runs)], c = at[std::min(2 * k + 2, runs)];
          std::merge(from + a, from + b, from + b, from + c, to + a, less);
        },
        [] { rt::MaybeYield(); });
    std::vector<size_t> next;
    for (size_t k = 0; k < runs; k += 2) next.push_back(at[k]);
    next.push_back(n);
    at = std::move(next);
    std::swap(from, to);
  }
  if (from != v.data()) std::copy(from, from + n, v.data());
}

}  // namespace qs
