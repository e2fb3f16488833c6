// T_WholeKeywordsHolder::ComputeAllLinks: the key-word links and key
// clusters from the hit positions of the plot rows (KWLinkCount.h does the
// counting). See WholeKeywordsHolder.h.
#include <cstring>

#include "engine/Progress.h"
#include "keywords/KWLinkCount.h"
#include "keywords/KWLinks.h"
#include "keywords/KWPlot.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"

namespace qs {

namespace {

constexpr int32_t kBusyComputing = 16;
constexpr int64_t kLargeRunPositions = 20000;
constexpr size_t kLinkBlockOffset = 1060;
constexpr size_t kLinkBlockBytes = 24;
constexpr char16_t kQSLinks[] = u"links";

}  // namespace

bool T_WholeKeywordsHolder::ComputeAllLinks() {
  // With one of the four parts absent there is nothing to compute, and the call still returns true
  // without clearing what is there.
  if (!fKWLinks || !fClusterList || !fPlots || !fKWList) return true;
  TKWLinkList& links = *fKWLinks;
  TKWClusterList& clusters = *fClusterList;
  TKWPlotList& plots = *fPlots;
  // 1.
  clusters.ClearButNotGridHeadings();
  clusters.SetSortSettingsToDefault(false);
  links.ClearButNotGridHeadings();
  links.SetSortSettingsToDefault(false);
  links.links_limit_reached = false;
  // 2. The thresholds come from the shared settings; the span stays the holder's.
  settings::QS_keywords_settings_type32 shared{};
  GetKeywordsSettings(&shared);
  settings::QS_keywords_settings_type32& set = fKWList->KWSettings;
  // Only bytes 1060 to 1083 of the shared record replace the holder's own; the settings on either
  // side keep the values this keywords list was made with.
  std::memcpy(reinterpret_cast<uint8_t*>(&set) + kLinkBlockOffset,
              reinterpret_cast<const uint8_t*>(&shared) + kLinkBlockOffset, kLinkBlockBytes);
  // 3.
  if (set.plots_computed == 0 || links.ListBusy() != 0 || clusters.ListBusy() != 0) return true;
  // 4.
  links.SetListBusy(kBusyComputing);
  clusters.SetListBusy(kBusyComputing);
  TProgressClass& progress = LibraryProgress();
  // 12, on every way out.
  struct Finish {
    T_WholeKeywordsHolder& h;
    // The destructor runs on each return after this point and when an exception passes through, so
    // neither list stays marked busy. The early returns above come before it exists and leave the
    // busy marks untouched.
    ~Finish() {
      TKWClusterList& c = *h.fClusterList;
      c.SetSortSettingsToDefault(false);
      c.SetListBusy(0);
      c.DoASort(0, 0, c.Count() - 1);
      h.fKWList->KWSettings.links_present = 1;
      LibraryProgress().ThisPercent(0);
      h.fKWLinks->SetListBusy(0);
      c.SetListBusy(0);
    }
  } finish{*this};

  // 5. The key words that take part, each with a link row.
  const int32_t n = plots.Count();
  std::vector<TKWLinkWord> words(static_cast<size_t>(n));
  // Both vectors have one slot per plot row, filled or not, so that index i means the same key
  // word in words, link_row, counts.link_tokens and counts.linked.
  std::vector<TKWLinkEntry*> link_row(static_cast<size_t>(n), nullptr);
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    progress.ThisPercent(static_cast<int32_t>(int64_t{i} * 100 / n));
    rt::MaybeYield();
    TKWPlotEntry* e = plots.Row(i);
    TKWLinkWord& w = words[static_cast<size_t>(i)];
    w.takes_part = false;
    if (!e) continue;
    // Zero means not yet numbered. The number is fixed here because links name key words by it,
    // and later sorting changes a row's place.
    if (e->data.wd_entry_number == 0) e->data.wd_entry_number = i + 1;
    e->data.link_tokens = 0;
    const int32_t count = e->data.plot_positions ? e->data.plot_positions->Count() : 0;
    // A row above the limit is skipped as a whole: takes_part stays false and its link_row slot
    // stays null. With a limit of 5000, a row of 5000 positions still takes part and one of 5001
    // sets the flag.
    if (count > set.max_compute_link_freq) {
      links.links_limit_reached = true;
      continue;
    }
    w.takes_part = true;
    w.number = e->data.wd_entry_number;
    w.word = e->MainWordOnly();
    if (e->data.plot_positions) w.positions = e->data.plot_positions->Positions();
    total += count;
    TKWLink_entry_rec d;
    d.hits = e->data.hits;
    // The link entry takes over the word it is given, so it needs a copy; sharing the plot row's
    // pointer would leave two owners for one string.
    d.w = CopyWord(e->data.w);
    link_row[static_cast<size_t>(i)] = links.Row(links.Add(std::make_unique<TKWLinkEntry>(&links, d)));
  }
  // 6.
  const bool large = total > kLargeRunPositions;
  if (large) progress.ProgressLongMessage(kQSLinks);

  // 7-8.
  TKWLinkThresholds t;
  t.min_cluster_freq = set.min_key_cluster_freq;
  t.min_link_strength = set.min_link_strength;
  t.min_span = fmin_link_span;
  t.max_span = fmax_link_span;
  // Progress of a large run: each key word in hand (its place among the
  // key words overall, its word as the short message) and, as its links are
  // made, every sixteenth later key word while more than 50 remain.
  TKWLinkProgress steps;
  steps.key_word = [&](int32_t i) {
    if (rt::StopState() != 0) return false;
    if (large) {
      progress.OverallPercent(static_cast<int32_t>(int64_t{i} * 100 / n));
      rt::MaybeYield();
      progress.ProgressShortMessage(words[static_cast<size_t>(i)].word);
      rt::MaybeYield();
    }
    return true;
  };
  steps.later_key_word = [&](int32_t j) {
    // With n = 200, j = 149 leaves 51 and shows 74 percent, while j = 150 leaves 50 and shows
    // nothing. The 64-bit product keeps j * 100 from overflowing.
    if (large && n - j > 50) progress.ThisPercent(static_cast<int32_t>(int64_t{j} * 100 / n));
    rt::MaybeYield();
  };
  steps.keep_going = [] {
    rt::MaybeYield();
    return rt::StopState() == 0;
  };
  const TKWLinkCounts counts = CountKeyWordLinks(words, t, LCID(), steps);
  for (int32_t i = 0; i < n; ++i) {
    if (TKWPlotEntry* e = plots.Row(i)) e->data.link_tokens = counts.link_tokens[static_cast<size_t>(i)];
    if (TKWLinkEntry* l = link_row[static_cast<size_t>(i)]) l->data.linked_words_info = counts.linked[static_cast<size_t>(i)];
  }
  // 9.
  for (int32_t r = 0; r < links.Count(); ++r) {
    const TKWLinkEntry* l = links.Row(r);
    // Weak rows are only emptied here, so r keeps pointing at the right row during the loop; Pack
    // then closes the gaps. A minimum of 3 drops a row with 2 linked key words. The pointers in
    // link_row must not be used after this.
    if (l && static_cast<int64_t>(l->data.linked_words_info.size()) < set.min_link_type_freq) links.Put(r, nullptr);
  }
  links.Pack();
  // 10.
  links.SetSortSettingsToDefault(false);
  // The busy mark is lifted before the sort, the same order that Finish keeps for the clusters.
  links.SetListBusy(0);
  if (links.Count() > 1) links.DoASort(0, 0, links.Count() - 1);
  // 11.
  for (const TKWLinkClusterRec& c : counts.clusters)
    clusters.Add(std::make_unique<TKWLinkClusterEntry>(&clusters, c));
  return true;
}

}  // namespace qs
