// Clusters and patterns of a vedivarance.
//
// 1. The related-cluster search over 100,000 listed clusters of 2 to 5 words
//    (made from a vocabulary of 300 words, so many contain one another).
// 2. A vedivarance of a common word over the machine's own text
//    (support/real_text_corpus.h); first a digest of each list as the run
//    made it, then the table of the lines' words at
//    positions 45..55 alone (VD_REPS more times when that is set, for a
//    profile), then the lists made after the search
//    with the run's own settings (collocates, clusters, patterns, plot,
//    timeline: ComputeDerivedLists), timed a few times over with the CPU
//    seconds of the process and a digest of every list (each list as it is
//    stored, to compare two builds); then its clusters (2 to 5 words, spans
//    5/5, minimum 3) and patterns, timed.
//
//   bench_vedivarance_clusters [word [megabytes [derived]]]
// "derived" leaves out the related-cluster search and the second clusters.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <array>
#include <random>
#include <string>
#include <unordered_set>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "support/machine_text_vedivarance.h"
#include "engine/BaseStream.h"
#include "results/ResultNotes.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/Patterns.h"
#include "vedivarance/PlotList.h"
#include "vedivarance/Timeline.h"
#include "vedivarance/VedivaranceClusters.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A digest of the bytes a list (and an extra entry) stores.
template <class List>
uint64_t StoredDigest(List* list, const qs::TQSBaseListObject* extra = nullptr) {
  if (!list) return 0;
  qs::TQSMemoryStream s;
  list->SaveToStream(s);
  if (extra) extra->SaveToStream(s);
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(list->Count());
  for (uint8_t b : s.Bytes()) h = (h ^ b) * 1099511628211ull;
  return h;
}

void PrintDigests(qs::T_WholeHitlinerHolder& holder, const char* label);

// The lists made after the search, `runs` times: the least time of each,
// the CPU seconds of the last run and a digest of each list.
void TimeDerivedLists(qs::T_WholeHitlinerHolder& holder, int runs) {
  using namespace qs;
  std::array<double, 5> least{1e9, 1e9, 1e9, 1e9, 1e9};
  const std::array<int32_t, 5> slots{kTimeOfCollocates, kTimeOfClusters, kTimeOfPatterns, kTimeOfPlot,
                                     kTimeOfTimeline};
  double cpu = 0, wall = 0, least_wall = 1e9;
  for (int r = 0; r < runs; ++r) {
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    holder.ComputeDerivedLists(false);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu = CpuSeconds() - c0;
    least_wall = std::min(least_wall, wall);
    std::printf("  run %d: %.3f s wall, %.3f s CPU;", r + 1, wall, cpu);
    for (size_t k = 0; k < slots.size(); ++k) {
      least[k] = std::min(least[k], GlobalProcessTimes()[static_cast<size_t>(slots[k])] / 1000.0);
      std::printf(" %.3f", GlobalProcessTimes()[static_cast<size_t>(slots[k])] / 1000.0);
    }
    std::printf("\n");
  }
  std::printf("derived lists of %d lines (least of %d): collocates %.3f s, clusters %.3f s, patterns %.3f s, "
              "plot %.3f s, timeline %.3f s; least wall %.3f s; last run %.3f s wall, %.3f s CPU\n",
              holder.VedivaranceList().Count(), runs, least[0], least[1], least[2], least[3], least[4], least_wall, wall,
              cpu);
  PrintDigests(holder, "digests");
}

}  // namespace

namespace {

void PrintDigests(qs::T_WholeHitlinerHolder& holder, const char* label) {
  using namespace qs;
  auto* plot = dynamic_cast<TConcPlotList*>(holder.fConcPlotList.get());
  auto* timeline = dynamic_cast<TTimelineList*>(holder.fTimeLineList.get());
  std::printf("%s: collocates %016llx (%d rows), clusters %016llx (%d), patterns %016llx (%d), plot %016llx (%d), "
              "timeline %016llx (%d)\n",
              label,
              static_cast<unsigned long long>(StoredDigest(holder.fCollocateList.get())),
              holder.fCollocateList ? holder.fCollocateList->Count() : 0,
              static_cast<unsigned long long>(StoredDigest(holder.fClusterList.get())),
              holder.fClusterList ? holder.fClusterList->Count() : 0,
              static_cast<unsigned long long>(StoredDigest(holder.fPatternsList.get())),
              holder.fPatternsList ? holder.fPatternsList->Count() : 0,
              static_cast<unsigned long long>(StoredDigest(plot, plot ? plot->OverallPlotEntry.get() : nullptr)),
              plot ? plot->Count() : 0,
              static_cast<unsigned long long>(
                  StoredDigest(timeline, timeline ? &timeline->OverallTimeLineEntry() : nullptr)),
              timeline ? timeline->Count() : 0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qs;
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  const bool derived_only = argc > 3 && std::string(argv[3]) == "derived";

  // ---- 1: related clusters ----
  Clock::time_point t = Clock::now();
  if (!derived_only) {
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
  t = Clock::now();
  FindRelatedClusters(list);
  size_t with_related = 0;
  for (const auto& h : list) with_related += h.data.related_line.empty() ? 0 : 1;
  std::printf("related clusters of %zu clusters: %.3f s (%zu with related clusters)\n", list.size(), seconds(t),
              with_related);
  }

  // ---- 2: a vedivarance of the machine's text ----
  const std::u16string word = argc > 1 ? rt::Utf8ToUtf16(argv[1]) : u"the";
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 20;
  const auto made = bench::VedivaranceOfMachineText("vdclusters", word, megabytes);
  if (!made) return 1;
  T_WholeHitlinerHolder& holder = *made;
  // The lists as the run made them (with the lines' words taken during the search).
  PrintDigests(holder, "digests of the run");
  {
    const auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    auto table = line_words::MakeLineWords(holder, 45, 55);
    for (int rep = getenv("VD_REPS") ? atoi(getenv("VD_REPS")) : 0; rep > 0; --rep) table = line_words::MakeLineWords(holder, 45, 55);
    std::printf("the lines' words at positions 45..55: %.3f s (%.3f s CPU), %d words\n", seconds(t0),
                CpuSeconds() - c0, table->Words().Count());
  }
  TimeDerivedLists(holder, 5);
  if (derived_only) return 0;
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
    mix(cl.Row(r)->Text() + u"|" + cl.Row(r)->data.related_line.str(), cl.Row(r)->data.frequency * 1000 + cl.Row(r)->data.cluster_length);
  const uint64_t cluster_digest = digest;
  auto& pl = dynamic_cast<TPatternsList&>(*holder.fPatternsList);
  for (int32_t r = 0; r < pl.Count(); ++r)
    for (int32_t k = 0; k < kPatternColumns; ++k) mix(pl.Row(r)->WordOf(k), pl.Row(r)->data.freqs[static_cast<size_t>(k)]);
  std::printf("digest of the clusters %016llx, of the patterns %016llx\n", static_cast<unsigned long long>(cluster_digest),
              static_cast<unsigned long long>(digest));
  for (int32_t r = 0; r < std::min(cl.Count(), 5); ++r)
    std::printf("  %s (%d): %s\n", rt::Utf16ToUtf8(cl.Row(r)->Text()).c_str(), cl.Row(r)->data.frequency,
                rt::Utf16ToUtf8(cl.Row(r)->data.related_line.str().substr(0, 100)).c_str());
  return 0;
}
