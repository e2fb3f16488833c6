// Adding many chosen texts: every add looks the text up first (hashed), so
// 100,000 texts cost no linear scans.
#include <benchmark/benchmark.h>

#include <string>

#include "texts/ChosenTextsFile.h"

namespace {

// Measures how the list of chosen texts copes with large numbers of them, first adding and finding
// distinct texts, then checking a list full of repeats. Each iteration starts from a new list, so
// no texts carry over.
void BM_AddIfNotInAlready(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::u16string> names;
  names.reserve(n);
  for (int i = 0; i < n; ++i) {
    std::string s = "text_" + std::to_string(i) + ".txt";
    names.emplace_back(s.begin(), s.end());
  }
  for (auto _ : state) {
    qs::TQSFileDetails c(true, 0);
    for (int i = 0; i < n; ++i) {
      qs::TChosenFile_BaseRec r;
      r.folder_num = -1;
      r.size = 1000 + i % 7;
      r.short_name = names[i];
      c.AddIfNotInAlready(r, i % 2 ? u"/corpus/a" : u"/corpus/b");
    }
    // A second pass finds every text already in.
    int found = 0;
    // Size, folder and name must be derived from i just as in the adding loop: text 8 is again
    // size 1001 in /corpus/b.
    for (int i = 0; i < n; ++i)
      found += c.FileIndex(1000 + i % 7, i % 2 ? u"/corpus/a" : u"/corpus/b", names[i]) >= 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_AddIfNotInAlready)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CheckDuplicates(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Filling the list and choosing its sort order stay outside the measured time.
    state.PauseTiming();
    qs::TQSFileDetails c(false, 0);
    for (int i = 0; i < n; ++i) {
      qs::TChosenFile_BaseRec r;
      r.folder_num = -1;
      r.size = i % 1000;
      // With n = 100,000 each name comes twice, and the sizes agree too: 7 and 50,007 both give
      // t7.txt of size 7.
      std::string s = "t" + std::to_string(i % (n / 2)) + ".txt";
      r.short_name.assign(s.begin(), s.end());
      c.AddedAFile(r, u"/corpus");
    }
    c.SetMainSort(qs::chosen_nome_arquivo);
    state.ResumeTiming();
    c.CheckDuplicates();
    benchmark::DoNotOptimize(c.FileCount());
  }
}
BENCHMARK(BM_CheckDuplicates)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
