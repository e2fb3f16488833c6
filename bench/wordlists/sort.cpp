// Word lists of up to 1,000,000 rows: building the frequency order, sorting
// shuffled rows alphabetically with the locale, and reading every row of the
// frequency view (which reads through the order built once, never
// rebuilding it). Reported complexity: O(n log n) for the sorts, O(n) for
// the row reads. The same sorts also run on the distinct words of the
// machine's own documentation (support/real_text_corpus.h) with their
// frequencies: numbers, versions, markup and several scripts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/BaseHolder.h"
#include "platform/encodings.h"
#include "support/real_text_corpus.h"
#include "wordlists/WordList.h"

namespace {

using namespace qs;

// A word list whose rows can be put into any order.
class BenchList : public TQSWordList {
 public:
  explicit BenchList(TQSBaseHolder* h) : TQSWordList(h, &MakeEntryOf<TWordlistEntry>, 1, lt_wordlist) {
    show_progress = false;
  }
  void Shuffle(std::mt19937& rng) {
    std::vector<int32_t> order(static_cast<size_t>(Count()));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    ApplyOrder(order);
  }
};

// A distinct word for each number: letters of the number in base 26,
// scrambled so that neighbours do not share their starts.
std::u16string WordOf(uint32_t i) {
  uint32_t x = i * 2654435761u;
  std::u16string w;
  w += static_cast<char16_t>(u'a' + x % 26);
  for (uint32_t v = i; v > 0 || w.size() < 3; v /= 26) w += static_cast<char16_t>(u'a' + v % 26);
  return w;
}

// n rows in random order; frequencies fall like those of a real word list
// (many rows share a frequency).
void Fill(BenchList& list, int n, std::mt19937& rng) {
  list.SetCapacity(n);
  for (int i = 0; i < n; ++i) list.AddWordRow(WordOf(static_cast<uint32_t>(i)), 1 + 100000 / (1 + i), 1);
  list.Shuffle(rng);
}

// The distinct words of the real text (runs of ASCII letters and digits and
// of non-ASCII bytes, upper-cased ASCII) with their frequencies.
const std::vector<std::pair<std::u16string, int32_t>>& RealWords() {
  static std::vector<std::pair<std::u16string, int32_t>> words;
  if (!words.empty()) return words;
  std::unordered_map<std::string, int32_t> counts;
  {
    const bench::RealTexts texts(size_t{200} << 20);
    for (const std::string& t : texts.Texts()) {
      std::string w;
      for (const char ch : t) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) {
          w += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        } else if (!w.empty()) {
          ++counts[w];
          w.clear();
        }
      }
      if (!w.empty()) ++counts[w];
    }
  }
  for (const auto& [w, f] : counts) words.emplace_back(rt::Utf8ToUtf16(w), f);
  std::sort(words.begin(), words.end());
  return words;
}

void FillReal(BenchList& list, std::mt19937& rng) {
  const auto& words = RealWords();
  list.SetCapacity(static_cast<int32_t>(words.size()));
  for (const auto& [w, f] : words) list.AddWordRow(w, f, 1);
  list.Shuffle(rng);
}

void BM_RealWordsAlphabeticalSort(benchmark::State& state) {
  TQSBaseHolder holder;
  BenchList list(&holder);
  std::mt19937 rng(17);
  FillReal(list, rng);
  for (auto _ : state) {
    state.PauseTiming();
    list.Shuffle(rng);
    state.ResumeTiming();
    list.DoAlphabeticalAscendingSort();
  }
  state.counters["rows"] = list.Count();
}

void BM_RealWordsFrequencyOrder(benchmark::State& state) {
  TQSBaseHolder holder;
  BenchList list(&holder);
  std::mt19937 rng(19);
  FillReal(list, rng);
  for (auto _ : state) {
    list.DoAnyFreqSorting();
    benchmark::DoNotOptimize(list.FrequencyNums().data());
  }
  state.counters["rows"] = list.Count();
}

void BM_FrequencyOrder(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TQSBaseHolder holder;
  BenchList list(&holder);
  std::mt19937 rng(7);
  Fill(list, n, rng);
  for (auto _ : state) {
    list.DoAnyFreqSorting();
    benchmark::DoNotOptimize(list.FrequencyNums().data());
  }
  state.SetComplexityN(n);
}

void BM_AlphabeticalSort(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TQSBaseHolder holder;
  BenchList list(&holder);
  std::mt19937 rng(11);
  Fill(list, n, rng);
  for (auto _ : state) {
    state.PauseTiming();
    list.Shuffle(rng);
    state.ResumeTiming();
    list.DoAlphabeticalAscendingSort();
  }
  state.SetComplexityN(n);
}

void BM_FrequencyViewReads(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TQSBaseHolder holder;
  BenchList list(&holder);
  std::mt19937 rng(13);
  Fill(list, n, rng);
  list.DoAlphabeticalAscendingSort();
  list.DoAnyFreqSorting();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k = 0; k < n; ++k) {
      int32_t row = k;
      sum += list.WordlistData(true, row).freq;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(n);
}

BENCHMARK(BM_FrequencyOrder)
    ->RangeMultiplier(8)
    ->Range(1 << 12, 1 << 18)
    ->Arg(1000000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphabeticalSort)
    ->RangeMultiplier(8)
    ->Range(1 << 12, 1 << 18)
    ->Arg(1000000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyViewReads)
    ->RangeMultiplier(8)
    ->Range(1 << 12, 1 << 18)
    ->Arg(1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RealWordsAlphabeticalSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealWordsFrequencyOrder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
