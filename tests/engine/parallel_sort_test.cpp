// Records sorted on the threads come out as one sort gives them, for any
// number of parts (odd ones leave a run unpaired in a round).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/ParallelSort.h"

namespace qs {
namespace {

struct Rec {
  uint64_t key;
  uint32_t tie;  // tells records of one key apart
  uint32_t payload;
};

TEST(ParallelSort, GivesTheOrderOfOneSort) {
  std::mt19937_64 random(7);
  for (const size_t n : {size_t{0}, size_t{5}, size_t{70000}, size_t{300001}}) {
    for (const size_t threads : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{8}}) {
      std::vector<Rec> v(n);
      for (size_t i = 0; i < n; ++i) v[i] = Rec{random() % 1000, static_cast<uint32_t>(i), static_cast<uint32_t>(random())};
      std::shuffle(v.begin(), v.end(), random);
      auto less = [](const Rec& a, const Rec& b) { return a.key != b.key ? a.key < b.key : a.tie < b.tie; };
      std::vector<Rec> expected = v;
      std::sort(expected.begin(), expected.end(), less);
      SortOnThreads(v, less, threads);
      ASSERT_EQ(v.size(), expected.size());
      for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE(v[i].tie == expected[i].tie && v[i].payload == expected[i].payload) << n << " " << threads << " " << i;
    }
  }
}

}  // namespace
}  // namespace qs
