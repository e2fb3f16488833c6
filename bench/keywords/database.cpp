// The associates of a keyword database of 10,000 words over 1,000 texts, 50
// key words a text (words drawn with a Zipf-like bias, so common words are
// key in many texts): ComputeAllAssociates on one core (target 2 s or less).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "keywords/KWDatabase.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "setstore7.h"

namespace {

using namespace qs;

// CPU time of the calling thread alone, so time spent waiting is not counted and neither is work
// done on other threads. Only the difference between two calls means anything.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
  // The suffix goes into the environment before SetupSetstoreSharing runs, with the process id in
  // it, so two runs at once get different suffixes.
  setenv("SETSTORE_SHM_SUFFIX", ("kwdbbench" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  rt::SetCurrentTool(2);
  constexpr int kWords = 10000, kTexts = 1000, kPerText = 50;
  T_WholeKeywordsHolder holder(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr, nullptr);
  TQSStatsList stats(&holder);
  TKWDBList db(&holder, &stats);
  // Texts of each word, drawn per text without repeats.
  std::vector<std::vector<int32_t>> texts(kWords);
  std::mt19937 rng(7);
  std::vector<double> weights(kWords);
  // Weight 1 / (i + 10): word 0 weighs 0.1, word 90 weighs 0.01 and word 9999 about 0.0001, so the
  // first is drawn roughly 1,000 times as readily as the last.
  for (int i = 0; i < kWords; ++i) weights[static_cast<size_t>(i)] = 1.0 / (i + 10);
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  // Texts are numbered from 1 and visited in ascending order, so each word's list comes out
  // sorted; the set keeps a text from appearing twice in it.
  for (int t = 1; t <= kTexts; ++t) {
    std::set<int> chosen;
    while (static_cast<int>(chosen.size()) < kPerText) chosen.insert(pick(rng));
    for (int w : chosen) texts[static_cast<size_t>(w)].push_back(t);
  }
  for (int w = 0; w < kWords; ++w) {
    TKWDB_entry_rec d;
    // The letter repeats every 26 words; the last character makes the word distinct. 0x4E00 + 9999
    // is 0x750F, which still fits one UTF-16 unit.
    d.base_word_entry_number = db.BaseWords.Add(u"W" + std::u16string(1, static_cast<char16_t>(u'A' + w % 26)) +
                                                 std::u16string(1, static_cast<char16_t>(0x4E00 + w)));
    // A word drawn for no text is still added, with an empty list and zero files.
    d.KWDB_file_numbers_1Based = texts[static_cast<size_t>(w)];
    d.n_files = static_cast<int32_t>(d.KWDB_file_numbers_1Based.size());
    // One frequency for each file number, in parallel. As each is 1, the overall frequency equals
    // the number of files.
    d.KW_freqs_0Based.assign(d.KWDB_file_numbers_1Based.size(), 1);
    d.overall_tokenfreq = d.n_files;
    db.Add(std::make_unique<TKWDBEntry>(&db, std::move(d)));
  }
  db.database_total_text_files = kTexts;
  const double c0 = ThreadCpuSeconds();
  db.ComputeAllAssociates(kTexts);
  const double c1 = ThreadCpuSeconds();
  int64_t associates = 0;
  // Summed after the second clock reading, so the walk over the rows is not timed.
  for (int32_t i = 0; i < db.Count(); ++i) associates += db.Row(i)->AssociateCount();
  std::printf("ComputeAllAssociates: %d words, %d texts, %lld associates kept: %.2f s CPU (target 2 s)\n",
              db.Count(), kTexts, static_cast<long long>(associates), c1 - c0);
  return 0;
}
