// Key-word links: 1,000 key words of 2,000 hits each spread at random over a
// text of 20,000,000 words, span 0-5, the default thresholds. It times the
// link count on one core (the target is 1 s or less).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "keywords/KWLinkCount.h"

namespace {

using namespace qs;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::u16string WordOf(uint32_t i) {
  std::u16string w;
  for (uint32_t v = i + 26 * 26; v > 0; v /= 26) w += static_cast<char16_t>(u'A' + v % 26);
  return w;
}

}  // namespace

int main() {
  constexpr int kWords = 1000, kHits = 2000, kTextWords = 20000000;
  std::mt19937 rng(42);
  std::uniform_int_distribution<int32_t> at(1, kTextWords);
  std::vector<TKWLinkWord> words(kWords);
  for (int i = 0; i < kWords; ++i) {
    words[static_cast<size_t>(i)].word = WordOf(static_cast<uint32_t>(i));
    std::vector<int32_t>& p = words[static_cast<size_t>(i)].positions;
    p.resize(kHits);
    for (int32_t& x : p) x = at(rng);
    std::sort(p.begin(), p.end());
  }
  TKWLinkThresholds t;
  t.min_cluster_freq = 2;
  t.min_link_strength = 3;
  t.min_span = 0;
  t.max_span = 5;
  double best = 1e9;
  size_t clusters = 0, linked = 0;
  for (int run = 0; run < 3; ++run) {
    const double a = ThreadCpuSeconds();
    const TKWLinkCounts c = CountKeyWordLinks(words, t, 0x0409);
    best = std::min(best, ThreadCpuSeconds() - a);
    clusters = c.clusters.size();
    linked = 0;
    for (const auto& l : c.linked) linked += l.size();
  }
  std::printf("links: %d key words x %d hits over %d words, span 0-5: %.3f s CPU (best of 3); %zu links, %zu clusters\n",
              kWords, kHits, kTextWords, best, linked, clusters);
  return 0;
}
