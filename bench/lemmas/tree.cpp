// Search tree: 100,000 keys inserted in ascending and in descending order,
// then walked in order and cleared (the cases an unbalanced tree handles in
// quadratic time). Also the search-then-insert pattern of word counting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "engine/GeneralTree.h"

namespace {

int32_t CompareInts(const void* a, const void* b) {
  intptr_t x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void InsertWalkClear(benchmark::State& state, bool descending) {
  const intptr_t n = state.range(0);
  for (auto _ : state) {
    qs::TGeneral_Tree tree(CompareInts);
    for (intptr_t i = 0; i < n; ++i) {
      tree.current.this_ = reinterpret_cast<void*>(descending ? n - i : i + 1);
      tree.Add_One(tree.current);
    }
    int64_t visited = 0;
    tree.Traverse([&](qs::anything_ptr&) { ++visited; });
    if (visited != n) state.SkipWithError("walk missed items");
    tree.Clear();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_TreeAscending(benchmark::State& state) { InsertWalkClear(state, false); }
void BM_TreeDescending(benchmark::State& state) { InsertWalkClear(state, true); }
BENCHMARK(BM_TreeAscending)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeDescending)->Arg(100000)->Unit(benchmark::kMillisecond);

// Many tokens over few types: WhereIs, then Add_One_To_Nearest for new keys.
void BM_TreeCountTokens(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<intptr_t> tokens(1000000);
  for (auto& t : tokens) t = static_cast<intptr_t>(rng() % 50000) + 1;
  for (auto _ : state) {
    qs::TGeneral_Tree tree(CompareInts);
    for (intptr_t t : tokens) {
      tree.current.this_ = reinterpret_cast<void*>(t);
      if (tree.WhereIs(tree.current) == nullptr) tree.Add_One_To_Nearest(tree.current);
    }
    benchmark::DoNotOptimize(tree.counter);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tokens.size()));
}
BENCHMARK(BM_TreeCountTokens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
