// The key words of one study word list of 100,000 types against a reference
// word list of 1,000,000 types (90 % of the study types shared, Zipf-like
// frequencies), both in memory and sorted: ComputeOneKeyWordList for each
// handle amount (the target is 0.5 s or less on one core), and once more
// keeping every key word. Each case prints a digest of its key-word rows, so
// that a change of speed can be checked to leave the rows as they were. It
// also reports saving and reading the two lists as ".lst" files.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "keywords/KeyWordsOfOneList.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace {

using namespace qs;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU time of this thread: less disturbed by other work on the machine.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A distinct word for each number, in letters.
std::u16string WordOf(uint32_t i) {
  std::u16string w;
  w += static_cast<char16_t>(u'a' + (i * 2654435761u) % 26);
  for (uint32_t v = i; v > 0 || w.size() < 3; v /= 26) w += static_cast<char16_t>(u'a' + v % 26);
  return w;
}

std::unique_ptr<T_WholeWordlistHolder> NewList() {
  return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr,
                                                 nullptr);
}

void AddStats(T_WholeWordlistHolder& h, int64_t tokens, const char16_t* name) {
  TOne_text_stats_rec r;
  r.filename = name;
  r.tokens = static_cast<int32_t>(tokens);
  r.running_words_used.count = r.tokens;
  h.StatsList().Add(std::make_unique<TStatsEntry>(r, &h.StatsList(), false));
  h.StatsList().Overall_stats.tokens = r.tokens;
  h.StatsList().Overall_stats.running_words_used.count = r.tokens;
}

// types rows, the word of row rank k has frequency scale / (k + 1); the
// study list's types are every 10th reference type shifted by `shift` (so
// 90 % are shared) plus its own.
std::unique_ptr<T_WholeWordlistHolder> MakeList(int32_t types, int64_t scale, bool study) {
  auto h = NewList();
  TQSWordList& wl = h->WordList();
  wl.show_progress = false;
  wl.SetCapacity(types);
  int64_t tokens = 0;
  for (int32_t k = 0; k < types; ++k) {
    const uint32_t id = study ? (k % 10 == 9 ? 5000000u + static_cast<uint32_t>(k) : static_cast<uint32_t>(k) * 7u)
                              : static_cast<uint32_t>(k);
    const int32_t freq = static_cast<int32_t>(std::max<int64_t>(1, scale / (k + 1)));
    wl.AddWordRow(WordOf(id), freq, 1);
    tokens += freq;
  }
  wl.DoAlphabeticalAscendingSort();
  AddStats(*h, tokens, study ? u"/bench/study.txt" : u"/bench/reference.txt");
  return h;
}

// FNV-1a over every row's word, affixes and the 44 stored bytes, in list
// order: equal digests mean equal key-word lists.
uint64_t ListDigest(const TKeyWordList& list) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  };
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TKeyWordEntry* e = list.KeyWordRow(i);
    if (e == nullptr) continue;
    for (const std::u16string& w : {e->MainWordOnly(), e->MainWordPrefix(), e->MainWordSuffix()}) {
      add(w.data(), w.size() * sizeof(char16_t));
      add("\0\0", 2);
    }
    add(&e->data, sizeof e->data);
  }
  return h;
}

}  // namespace

// With an argument n, only the n-th case (0, 1 or 2) is computed.
int main(int argc, char** argv) {
  const int only_case = argc > 1 ? std::atoi(argv[1]) : -1;
  char tmp[] = "/tmp/kwrun_benchXXXXXX";
  if (mkdtemp(tmp) == nullptr) return 1;
  const std::string dir = tmp;
  setenv("SETSTORE_SHM_SUFFIX", ("kwbench" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  rt::SetCurrentTool(0);

  const auto t0 = Clock::now();
  auto reference = MakeList(1000000, 50000000, false);
  auto study = MakeList(100000, 500000, true);
  const auto t1 = Clock::now();
  std::printf("made: study %d types, reference %d types (%.2f s)\n", study->WordList().Count(),
              reference->WordList().Count(), Seconds(t0, t1));

  const std::u16string ref_name = rt::Utf8ToUtf16(dir + "/reference.lst");
  const std::u16string study_name = rt::Utf8ToUtf16(dir + "/study.lst");
  const auto t2 = Clock::now();
  const bool saved = reference->SaveToFile(ref_name, 0, 0, 0) && study->SaveToFile(study_name, 0, 0, 0);
  const auto t3 = Clock::now();
  auto ref_back = NewList();
  auto study_back = NewList();
  const bool read = ref_back->ReadWholeFromFile(ref_name, 0).first && study_back->ReadWholeFromFile(study_name, 0).first;
  const auto t4 = Clock::now();
  std::printf("save both .lst   %6.2f s (%.1f MB)\n", Seconds(t2, t3),
              static_cast<double>(fs::file_size(dir + "/reference.lst") + fs::file_size(dir + "/study.lst")) / (1 << 20));
  std::printf("read both .lst   %6.2f s\n", Seconds(t3, t4));

  bool ok = saved && read;
  settings::QS_keywords_settings_type32 defaults{};
  GetKeywordsSettings(&defaults);
  struct Case {
    TKWHandlingAmount amount;
    int32_t wanted;
  };
  int case_index = 0;
  // The last case keeps every key word, so that its digest covers the whole
  // list the passes make.
  for (const Case c : {Case{kw_handle_study_only, defaults.MaxWanted}, Case{kw_handle_both_lists, defaults.MaxWanted},
                       Case{kw_handle_both_lists, 1000000000}}) {
    const int case_number = case_index++;
    if (only_case >= 0 && case_number != only_case) continue;
    const TKWHandlingAmount amount = c.amount;
    settings::QS_keywords_settings_type32 shared = defaults;
    shared.MaxWanted = c.wanted;
    SetKeywordsSettings(&shared);
    T_WholeKeywordsHolder holder(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr, nullptr);
    holder.SetUnicode(ref_back->Unicode());
    TKeywordsRunState run;
    run.counters.reference_locale = static_cast<uint32_t>(ref_back->TextSettings().lang.lcid);
    holder.KWs()->GetRunningWordsIntoSettings(ref_back.get(), kw_reference);
    holder.KWs()->KWSettings.lang = study_back->TextSettings_Language();
    int32_t mismatch = 0;
    TOneKeyWordListJob job;
    job.file_name = study_name;
    job.file_number = 1;
    job.kw_list = holder.KWs();
    job.run = &run;
    job.ref_corpus_and_KW_mismatch = &mismatch;
    job.handle_amount = amount;
    job.study = study_back.get();
    job.reference = &ref_back->WordList();
    job.holder = &holder;
    // The study statistics are taken by each computation: give them back.
    if (study_back->StatsList().Count() == 0) AddStats(*study_back, study_back->StatsList().Overall_stats.tokens, u"/bench/study.txt");
    const double cpu_a = ThreadCpuSeconds();
    const auto a = Clock::now();
    const bool done = ComputeOneKeyWordList(job);
    const auto b = Clock::now();
    const double cpu = ThreadCpuSeconds() - cpu_a;
    ok = ok && done;
    const TKeyWordList& kw = *holder.KWs();
    std::printf("handle amount %d, wanted %d: %6.3f s (%.3f s CPU), %d key words of %d, Dice %.6f (%d, %d), first pass found %d %%,"
                " digest %016llx\n",
                amount, c.wanted, Seconds(a, b), cpu, kw.Count(), kw.n_actually_obtained, static_cast<double>(kw.DiceCoefficient),
                kw.wds_considered_for_Dice[0], kw.wds_considered_for_Dice[1], kw.KWSettings.first_pass_found_percent,
                static_cast<unsigned long long>(ListDigest(kw)));
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
