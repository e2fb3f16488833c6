// The word list's end before the rows: the collation sort keys of every
// type and the types in the tree's order (TWordTypeTable::MakeMissingKeys
// and TypesInOrder; then the sort alone, with the keys made), over the
// distinct words of the machine's own documentation
// (support/real_text_corpus.h, upper-cased as a run does),
// on 1, 2, 4 and 8 threads. The table is made again outside the timing for
// every iteration; real time is reported (the parts run on other threads).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cctype>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/real_text_corpus.h"
#include "wordlists/WordlistTreeTypes.h"

namespace {

using namespace qs;

constexpr size_t kMostTypes = 250000;

// Distinct words of the texts as UTF-16, in the order met (as a run makes
// its types), up to kMostTypes: runs of ASCII letters and digits,
// upper-cased.
const std::vector<std::u16string>& RealTypes() {
  static const std::vector<std::u16string> types = [] {
    std::vector<std::u16string> out;
    std::unordered_set<std::string> seen;
    const bench::RealTexts texts(size_t{200} << 20);
    for (const std::string& text : texts.Texts()) {
      std::string w;
      for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c)) {
          w += static_cast<char>(std::toupper(c));
        } else if (!w.empty()) {
          if (seen.insert(w).second) out.emplace_back(w.begin(), w.end());
          w.clear();
          if (out.size() >= kMostTypes) return out;
        }
      }
    }
    return out;
  }();
  return types;
}

void BM_TypesInOrder(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(0));
  const std::vector<std::u16string>& words = RealTypes();
  std::vector<void*> order;
  for (auto _ : state) {
    state.PauseTiming();
    // Keys wait for the ordering, as in a run on several threads.
    setenv("CORPUS_THREADS", "8", 1);
    auto table = std::make_unique<TWordTypeTable>();
    table->Reset(true, 0x0409, 1252, 1);
    unsetenv("CORPUS_THREADS");
    for (const std::u16string& w : words)
      table->Create<char16_t>(w.data(), static_cast<uint32_t>(w.size()), nullptr, 0, 0, false);
    state.ResumeTiming();
    table->TypesInOrder(order, threads);
    benchmark::DoNotOptimize(order.data());
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.counters["types"] = static_cast<double>(words.size());
}

BENCHMARK(BM_TypesInOrder)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sort alone: every key made beforehand, the same table each time.
void BM_SortTypes(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(0));
  const std::vector<std::u16string>& words = RealTypes();
  setenv("CORPUS_THREADS", "8", 1);
  TWordTypeTable table;
  table.Reset(true, 0x0409, 1252, 1);
  unsetenv("CORPUS_THREADS");
  for (const std::u16string& w : words)
    table.Create<char16_t>(w.data(), static_cast<uint32_t>(w.size()), nullptr, 0, 0, false);
  table.MakeMissingKeys(8);
  std::vector<void*> order;
  for (auto _ : state) {
    table.TypesInOrder(order, threads);
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["types"] = static_cast<double>(words.size());
}

BENCHMARK(BM_SortTypes)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
