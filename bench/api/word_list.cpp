// Reading a word list through the script API: a word list of 1,000,000 rows
// (words of 4-8 letters, Zipf-like frequencies) is read row by row by
// frequency and alphabetically through GetWordListDetails. Printed: rows per
// second of each order (the aim: 2,000,000 rows/s or more by frequency).
//
//   bench_api_word_list [rows]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "api/ApiLibrary.h"
#include "api/ApiState.h"
#include "corpusapi.h"
#include "results/Signatures.h"
#include "setstore7.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace {

using Clock = std::chrono::steady_clock;

std::u16string WordOf(uint32_t n) {
  std::u16string w;
  do {
    w += static_cast<char16_t>(u'A' + n % 26);
    n /= 26;
  } while (n != 0);
  while (w.size() < 4) w += u'Q';
  return w;
}

double ReadAll(int32_t rows, bool by_frequency, int64_t* checksum) {
  TAPIWordlistEntryRec rec;
  const auto start = Clock::now();
  for (int32_t i = 0; i < rows; ++i) {
    GetWordListDetails(&rec, i, by_frequency ? 1 : 0);
    *checksum += rec.frequency + rec.word[0];
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::string suffix = "bench" + std::to_string(::getpid());
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  qs::api::LoadCorpusapi();
  SetAllDefaults();
  auto& holder = qs::api::State().wordlist_holder;
  holder = std::make_unique<qs::T_WholeWordlistHolder>(nullptr, nullptr, nullptr, qs::lt_wordlist, false, false,
                                                       nullptr, nullptr);
  std::mt19937 rng(7);
  qs::TQSWordList& list = holder->WordList();
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t freq = static_cast<int32_t>(1000000 / (1 + rng() % 100000));
    list.AddWordRow(WordOf(static_cast<uint32_t>(i) * 2654435761u % 308915776u), freq, 1 + freq % 7);
  }
  list.EnsureFrequencyOrder();
  int64_t checksum = 0;
  ReadAll(std::min(rows, 1000), true, &checksum);  // warm-up
  const double by_freq = ReadAll(rows, true, &checksum);
  const double alpha = ReadAll(rows, false, &checksum);
  std::printf("rows %d\nby frequency: %.0f rows/s\nalphabetical: %.0f rows/s\n(checksum %lld)\n", rows,
              rows / by_freq, rows / alpha, static_cast<long long>(checksum));
  holder.reset();
  qs::api::UnloadCorpusapi();
  return 0;
}
