// Key-word links: 1,000 key words of 2,000 hits each spread at random over a
// text of 20,000,000 words, span 0-5, the default thresholds. It times
// T_WholeKeywordsHolder::ComputeAllLinks on one core (the target is 1 s or
// less), and the counting alone.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "keywords/KWLinkCount.h"
#include "keywords/KWLinks.h"
#include "keywords/KWPlot.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"

namespace {

using namespace qs;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Writes i + 676 in base 26, lowest digit first. The offset gives every number used here exactly
// three letters: 0 becomes 676 and so "AAB", 999 becomes 1675 and so "LMC". Different numbers give
// different words.
std::u16string WordOf(uint32_t i) {
  std::u16string w;
  for (uint32_t v = i + 26 * 26; v > 0; v /= 26) w += static_cast<char16_t>(u'A' + v % 26);
  return w;
}

}  // namespace

int main() {
  constexpr int kWords = 1000, kHits = 2000, kTextWords = 20000000;
  SetupSetstoreSharing();
  rt::SetCurrentTool(2);
  // A fixed seed, so repeated runs of the same build time the same positions.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int32_t> at(1, kTextWords);
  std::vector<TKWLinkWord> words(kWords);
  for (int i = 0; i < kWords; ++i) {
    words[static_cast<size_t>(i)].word = WordOf(static_cast<uint32_t>(i));
    std::vector<int32_t>& p = words[static_cast<size_t>(i)].positions;
    p.resize(kHits);
    for (int32_t& x : p) x = at(rng);
    // The draws come in any order, so they are sorted here. The same position can be drawn twice
    // and both are kept, which leaves the count at kHits.
    std::sort(p.begin(), p.end());
  }
  // The current settings are read first, so that the fields not set below keep their values when
  // the record is written back.
  settings::QS_keywords_settings_type32 k{};
  GetKeywordsSettings(&k);
  k.min_key_cluster_freq = 2;
  k.min_link_type_freq = 1;
  // Equal to kHits, the frequency of every word made above.
  k.max_compute_link_freq = 2000;
  k.min_link_strength = 3;
  k.min_link_distance = 0;
  k.max_link_distance = 5;
  SetKeywordsSettings(&k);

  T_WholeKeywordsHolder h(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr, nullptr);
  // The same span as min_link_distance and max_link_distance in the settings; change them
  // together.
  h.fmin_link_span = 0;
  h.fmax_link_span = 5;
  TKWPlotList& plots = *h.KWPlots();
  for (int i = 0; i < kWords; ++i) {
    TKWPlot_entry_rec d;
    d.divisions = 8;
    d.words_in_file = kTextWords;
    d.hits = kHits;
    // Entry numbers start at 1, while the index into words starts at 0.
    d.wd_entry_number = i + 1;
    d.w = h.NewWordFromString(words[static_cast<size_t>(i)].word);
    d.plot_positions = new TGeneralPlotDataList(kTextWords, 8);
    // The positions were sorted above, so they are added in ascending order, each with an empty
    // text.
    for (int32_t p : words[static_cast<size_t>(i)].positions) d.plot_positions->Add(p, u"");
    plots.Add(std::make_unique<TKWPlotEntry>(&plots, d, false));
  }
  // The plots were added by hand rather than by a keywords run, so this is set by hand too, before
  // ComputeAllLinks is called.
  h.KWs()->KWSettings.plots_computed = 1;

  // Start values far above any real run, so the first run replaces them. The minimum is the run
  // least disturbed by other work.
  double best = 1e9, best_count = 1e9;
  for (int run = 0; run < 3; ++run) {
    double a = ThreadCpuSeconds();
    h.ComputeAllLinks();
    best = std::min(best, ThreadCpuSeconds() - a);
    // These repeat the cluster frequency, strength and span put into the settings above, so that
    // both timings work to the same limits. They need to change together.
    TKWLinkThresholds t;
    t.min_cluster_freq = 2;
    t.min_link_strength = 3;
    t.max_span = 5;
    a = ThreadCpuSeconds();
    // Works straight from the words vector, not from the holder's plots. The result is dropped, as
    // only the time is wanted.
    CountKeyWordLinks(words, t, 0x0409);
    best_count = std::min(best_count, ThreadCpuSeconds() - a);
  }
  std::printf("links: %d key words x %d hits over %d words, span 0-5: ComputeAllLinks %.3f s CPU, counting alone "
              "%.3f s (best of 3); %d link rows, %d key clusters\n",
              kWords, kHits, kTextWords, best, best_count, h.KWLinks()->Count(), h.ClusterList()->Count());
  return 0;
}
