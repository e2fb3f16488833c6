// Clusters and patterns of a vedivarance.
//
// 1. The related-cluster search over 100,000 listed clusters of 2 to 5 words
//    (made from a vocabulary of 300 words, so many contain one another).
// 2. A vedivarance of a common word over the machine's own text
//    (support/real_text_corpus.h), then its clusters (2 to 5 words, spans
//    5/5, minimum 3) and patterns, timed.
//
//   bench_vedivarance_clusters [word [megabytes]]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "support/machine_text_vedivarance.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/Patterns.h"
#include "vedivarance/VedivaranceClusters.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

int main(int argc, char** argv) {
  using namespace qs;
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };

  // ---- 1: related clusters ----
  std::mt19937 rng(7);
  std::vector<TVedivaranceClusterTreeRecHolder> list;
  std::unordered_set<std::u16string> seen;
  while (list.size() < 100000) {
    const int words = 2 + static_cast<int>(rng() % 4);
    std::u16string t;
    for (int w = 0; w < words; ++w) {
      if (w) t += u' ';
      t += u"W" + rt::Utf8ToUtf16(std::to_string(rng() % 300));
    }
    if (!seen.insert(t).second) continue;
    TVedivaranceClusterTreeRecHolder h;
    h.text = t;
    h.data.cluster_length = words;
    h.data.frequency = 1 + static_cast<int32_t>(rng() % 50);
    list.push_back(std::move(h));
  }
  Clock::time_point t = Clock::now();
  FindRelatedClusters(list);
  size_t with_related = 0;
  for (const auto& h : list) with_related += h.data.related_line.empty() ? 0 : 1;
  std::printf("related clusters of %zu clusters: %.3f s (%zu with related clusters)\n", list.size(), seconds(t),
              with_related);

  // ---- 2: a vedivarance of the machine's text ----
  const std::u16string word = argc > 1 ? rt::Utf8ToUtf16(argv[1]) : u"the";
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 20;
  const auto made = bench::VedivaranceOfMachineText("vdclusters", word, megabytes);
  if (!made) return 1;
  T_WholeHitlinerHolder& holder = *made;
  auto& s = holder.fSettings;
  s.ClusterNMIn = 2;
  s.ClusterNMax = 5;
  s.ClusterSettingsMinFreq = 3;
  s.ClusterSettingsToLeft = 5;
  s.ClusterSettingsToRight = 5;
  s.CollocMinLength = 1;
  s.CollocMinFreq = 1;
  t = Clock::now();
  holder.ComputeClusters(true);
  const double clusters_s = seconds(t);
  t = Clock::now();
  holder.ComputePatterns();
  const double patterns_s = seconds(t);
  std::printf("\"%s\": %d lines from %zu MB; clusters %.3f s (%d listed, most frequent %d); patterns %.3f s (%d rows)\n",
              rt::Utf16ToUtf8(word).c_str(), holder.VedivaranceList().Count(), megabytes, clusters_s,
              holder.fClusterList->Count(), holder.max_clusters_found, patterns_s, holder.fPatternsList->Count());
  auto& cl = dynamic_cast<TVedivaranceClusterList&>(*holder.fClusterList);
  // A digest of every row, to compare the lists of two builds.
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&](const std::u16string& t, int64_t v) {
    for (char16_t c : t) digest = (digest ^ c) * 1099511628211ull;
    digest = (digest ^ static_cast<uint64_t>(v)) * 1099511628211ull;
  };
  for (int32_t r = 0; r < cl.Count(); ++r)
    mix(cl.Row(r)->Text() + u"|" + cl.Row(r)->data.related_line, cl.Row(r)->data.frequency * 1000 + cl.Row(r)->data.cluster_length);
  const uint64_t cluster_digest = digest;
  auto& pl = dynamic_cast<TPatternsList&>(*holder.fPatternsList);
  for (int32_t r = 0; r < pl.Count(); ++r)
    for (int32_t k = 0; k < kPatternColumns; ++k) mix(pl.Row(r)->WordOf(k), pl.Row(r)->data.freqs[static_cast<size_t>(k)]);
  std::printf("digest of the clusters %016llx, of the patterns %016llx\n", static_cast<unsigned long long>(cluster_digest),
              static_cast<unsigned long long>(digest));
  for (int32_t r = 0; r < std::min(cl.Count(), 5); ++r)
    std::printf("  %s (%d): %s\n", rt::Utf16ToUtf8(cl.Row(r)->Text()).c_str(), cl.Row(r)->data.frequency,
                rt::Utf16ToUtf8(cl.Row(r)->data.related_line.substr(0, 100)).c_str());
  return 0;
}
