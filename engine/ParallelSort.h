#pragma once
// A sort of many plain records on the threads: the records are sorted in
// parts, one part a thread, and the parts are merged in pairs, round after
// round. For an order in which no two records are equal the result is the
// one std::sort gives; equal records may end in any order among themselves.
// Also the sort keys of many items made in parts and joined in item order.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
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

// The keys of items 0..n-1, made in `parts` parts of contiguous items, each
// part's into a string of its own, then joined in item order: item k's key
// is the bytes [k == 0 ? 0 : ends[k - 1], ends[k]) of keys. run(parts, job)
// calls job(j) for every part j, on threads or not; append(k, out) appends
// item k's key to out (on any thread).
template <class Run, class Append>
void MakeKeysInParts(size_t n, size_t parts, Run&& run, Append&& append, std::string& keys,
                     std::vector<size_t>& ends) {
  parts = std::clamp<size_t>(parts, 1, std::max<size_t>(n, 1));
  auto bound = [&](size_t j) { return n / parts * j + std::min(j, n % parts); };
  std::vector<std::string> part_keys(parts);
  ends.assign(n, 0);
  run(parts, std::function<void(size_t)>([&](size_t j) {
        std::string& out = part_keys[j];
        const size_t first = bound(j), last = bound(j + 1);
        for (size_t k = first; k < last; ++k) {
          // Room for the part's keys, judged by its first items' keys, so
          // that they are not copied again and again as they grow.
          if (k == first + 1024) out.reserve(out.size() / 1024 * (last - first) * 5 / 4);
          append(k, out);
          ends[k] = out.size();
        }
      }));
  size_t total = 0;
  for (const std::string& out : part_keys) total += out.size();
  keys.clear();
  keys.reserve(total);
  for (size_t j = 0; j < parts; ++j) {
    const size_t at = keys.size();
    for (size_t k = bound(j); k < bound(j + 1); ++k) ends[k] += at;
    keys += part_keys[j];
    part_keys[j] = {};
  }
}

}  // namespace qs
