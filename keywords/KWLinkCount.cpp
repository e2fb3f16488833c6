// Counting key-word links and key clusters in one sweep; see KWLinkCount.h.
#include "keywords/KWLinkCount.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "platform/locale.h"

namespace qs {

namespace {

// One co-occurrence: the words in text order (folded and as they are), the
// distance and both hit positions.
struct CoOccurrence {
  int32_t fold_first;
  int32_t fold_second;
  int32_t distance;
  int32_t first;
  int32_t second;
  int32_t at_first;
  int32_t at_second;
};

// Where the pair-by-pair loops meet a co-occurrence: key word i, key word j
// (i < j), then the hit of i, then the hit of j.
using LoopOrder = std::tuple<int32_t, int32_t, int32_t, int32_t>;

LoopOrder MetAt(const CoOccurrence& c) {
  return c.first < c.second ? LoopOrder{c.first, c.second, c.at_first, c.at_second}
                            : LoopOrder{c.second, c.first, c.at_second, c.at_first};
}

}  // namespace

TKWLinkCounts CountKeyWordLinks(const std::vector<TKWLinkWord>& words, const TKWLinkThresholds& t, uint32_t lcid,
                                const TKWLinkProgress& progress) {
  TKWLinkCounts out;
  const size_t n_words = words.size();
  out.linked.resize(n_words);
  out.link_tokens.assign(n_words, 0);

  // Clusters are tallied without regard to case: upper-casing a cluster is
  // upper-casing its two words, so each word is folded once.
  std::unordered_map<std::u16string, int32_t> fold_ids;
  std::vector<int32_t> fold_of(n_words, -1);
  std::vector<const std::u16string*> folded_text;
  for (size_t i = 0; i < n_words; ++i) {
    if (!words[i].takes_part) continue;
    auto [it, added] = fold_ids.emplace(rt::UpperCased(lcid, words[i].word), static_cast<int32_t>(fold_ids.size()));
    if (added) folded_text.push_back(&it->first);
    fold_of[i] = it->second;
  }

  // Every hit of every key word that takes part, in text order (ties in
  // plot-list order).
  size_t total = 0;
  for (const TKWLinkWord& w : words)
    if (w.takes_part) total += w.positions.size();
  std::vector<uint64_t> hits;
  hits.reserve(total);
  for (size_t i = 0; i < n_words; ++i) {
    if (!words[i].takes_part) continue;
    for (int32_t p : words[i].positions)
      hits.push_back((static_cast<uint64_t>(static_cast<uint32_t>(p) ^ 0x80000000u) << 32) | i);
  }
  // Stable radix order by position (16 bits at a time): hits of one
  // position stay in plot-list order, as they were added.
  {
    std::vector<uint64_t> tmp(hits.size());
    for (int shift = 32; shift < 64; shift += 16) {
      std::vector<size_t> start(65537, 0);
      for (uint64_t h : hits) ++start[((h >> shift) & 0xFFFF) + 1];
      for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
      for (uint64_t h : hits) tmp[start[(h >> shift) & 0xFFFF]++] = h;
      hits.swap(tmp);
    }
  }
  auto pos = [&hits](size_t k) { return static_cast<int32_t>(static_cast<uint32_t>(hits[k] >> 32) ^ 0x80000000u); };
  auto who = [&hits](size_t k) { return static_cast<int32_t>(hits[k] & 0xFFFFFFFFu); };

  // Each key word's hits, as places in `hits` (ascending), so that a key
  // word's co-occurrences are found from its own hits.
  std::vector<size_t> first_of(n_words + 1, 0);
  for (size_t k = 0; k < hits.size(); ++k) ++first_of[static_cast<size_t>(who(k)) + 1];
  for (size_t i = 0; i < n_words; ++i) first_of[i + 1] += first_of[i];
  std::vector<uint32_t> places_of(hits.size());
  {
    std::vector<size_t> next(first_of.begin(), first_of.end() - 1);
    for (size_t k = 0; k < hits.size(); ++k) places_of[next[static_cast<size_t>(who(k))]++] = static_cast<uint32_t>(k);
  }

  std::vector<CoOccurrence> found;
  const int64_t min_span = t.min_span, max_span = t.max_span;
  // With few key words, no two equal but for case and a short span,
  // clusters are counted in a table indexed by the words and distance.
  const int64_t lowest = std::max<int64_t>(min_span, 0);
  const int64_t distances = max_span >= lowest ? max_span - lowest + 1 : 0;
  const int64_t taking_part = static_cast<int64_t>(std::count_if(words.begin(), words.end(), [](const TKWLinkWord& w) {
    return w.takes_part;
  }));
  constexpr int64_t kDenseCells = int64_t{1} << 25;
  const bool dense = static_cast<int64_t>(fold_ids.size()) == taking_part && distances > 0 &&
                     static_cast<int64_t>(n_words) * static_cast<int64_t>(n_words) * (distances + 1) <= kDenseCells;
  std::vector<int32_t> cluster_table;
  if (dense) cluster_table.assign(n_words * n_words * static_cast<size_t>(distances), 0);
  // One co-occurrence of key words a and b, a's hit at pa first in the text.
  auto co_occur = [&](int32_t a, int32_t b, int64_t d, int32_t pa, int32_t pb) {
    ++out.link_tokens[static_cast<size_t>(a)];
    ++out.link_tokens[static_cast<size_t>(b)];
    if (dense)
      ++cluster_table[(static_cast<size_t>(a) * n_words + static_cast<size_t>(b)) * static_cast<size_t>(distances) +
                      static_cast<size_t>(d - lowest)];
    else
      found.push_back(
          {fold_of[static_cast<size_t>(a)], fold_of[static_cast<size_t>(b)], static_cast<int32_t>(d), a, b, pa, pb});
  };

  // Each key word in plot-list order: its co-occurrences with the later key
  // words, then its links, strongest first (equal strengths in plot-list
  // order).
  auto number = [&words](size_t j) { return words[j].number != 0 ? words[j].number : static_cast<int32_t>(j) + 1; };
  constexpr size_t kHitsAStep = 4096;
  std::vector<int32_t> strength(n_words, 0);
  std::vector<int32_t> met;                        // later key words met, by index
  std::vector<std::pair<int32_t, int32_t>> items;  // (later index, strength)
  const bool spanning = max_span >= 0 && max_span >= min_span;
  for (size_t i = 0; i < n_words && !out.stopped; ++i) {
    if (!words[i].takes_part) continue;
    if (progress.key_word && !progress.key_word(static_cast<int32_t>(i))) {
      out.stopped = true;
      break;
    }
    const auto a = static_cast<int32_t>(i);
    met.clear();
    auto meets = [&](int32_t b) {
      if (strength[static_cast<size_t>(b)]++ == 0) met.push_back(b);
    };
    for (size_t h = first_of[i]; spanning && h < first_of[i + 1]; ++h) {
      if ((h - first_of[i]) % kHitsAStep == kHitsAStep - 1 && progress.keep_going && !progress.keep_going()) {
        out.stopped = true;
        break;
      }
      // The hits of a key word lie apart in the text: those a little ahead
      // are fetched while this one is looked at.
      constexpr size_t kAhead = 16;
      if (h + kAhead < first_of[i + 1]) __builtin_prefetch(hits.data() + places_of[h + kAhead]);
      const size_t k = places_of[h];
      const int32_t p = pos(k);
      // Later key words at or after the hit (ties in plot-list order come
      // after it), then those before it.
      for (size_t m = k + 1; m < hits.size(); ++m) {
        const int64_t d = static_cast<int64_t>(pos(m)) - p;
        if (d > max_span) break;
        const int32_t b = who(m);
        if (b <= a || d < min_span) continue;
        meets(b);
        co_occur(a, b, d, p, pos(m));
      }
      for (size_t m = k; m-- > 0;) {
        const int64_t d = p - static_cast<int64_t>(pos(m));
        if (d > max_span) break;
        const int32_t b = who(m);
        if (b <= a || d < min_span) continue;
        meets(b);
        co_occur(b, a, d, pos(m), p);
      }
    }
    // Its pair tally, made over the later key words in plot-list order.
    items.clear();
    if (t.min_link_strength <= 0) {
      // Key words never met count too (strength 0).
      for (size_t j = i + 1; j < n_words; ++j)
        if (words[j].takes_part) items.emplace_back(static_cast<int32_t>(j), strength[j]);
    } else {
      std::sort(met.begin(), met.end());
      for (int32_t j : met) items.emplace_back(j, strength[static_cast<size_t>(j)]);
    }
    if (progress.later_key_word)
      for (size_t j = i + 1; j < n_words; ++j)
        if (j % 16 == 15 && words[j].takes_part) progress.later_key_word(static_cast<int32_t>(j));
    for (int32_t j : met) strength[static_cast<size_t>(j)] = 0;
    std::stable_sort(items.begin(), items.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    for (const auto& [j, count] : items)
      if (count >= t.min_link_strength) out.linked[i].push_back({number(static_cast<size_t>(j)), count});
  }

  // The cluster tally: one group per folded pair of words and distance; the
  // form kept is the one the pair-by-pair loops meet first.
  std::sort(found.begin(), found.end(), [](const CoOccurrence& x, const CoOccurrence& y) {
    return std::tie(x.fold_first, x.fold_second, x.distance) < std::tie(y.fold_first, y.fold_second, y.distance);
  });
  struct Kept {
    std::u16string folded;
    const CoOccurrence* form;
    int32_t count;
  };
  std::vector<Kept> kept;
  for (size_t k = 0; k < found.size();) {
    size_t e = k;
    const CoOccurrence* form = &found[k];
    LoopOrder first_met = MetAt(found[k]);
    for (; e < found.size() && found[e].fold_first == found[k].fold_first &&
           found[e].fold_second == found[k].fold_second && found[e].distance == found[k].distance;
         ++e) {
      const LoopOrder m = MetAt(found[e]);
      if (m < first_met) {
        first_met = m;
        form = &found[e];
      }
    }
    const int32_t count = static_cast<int32_t>(e - k);
    if (count >= t.min_cluster_freq)
      kept.push_back({TKWClusterList::ClusterFormattedByDistance(*folded_text[static_cast<size_t>(form->fold_first)],
                                                                 *folded_text[static_cast<size_t>(form->fold_second)],
                                                                 form->distance),
                      form, count});
    k = e;
  }
  // The tables hold each cluster once: no two words fold alike.
  std::vector<CoOccurrence> forms;
  if (dense) {
    size_t n_kept = 0;
    for (int32_t c : cluster_table)
      if (c > 0 && c >= t.min_cluster_freq) ++n_kept;
    forms.reserve(n_kept);
    for (size_t cell = 0; cell < cluster_table.size(); ++cell) {
      const int32_t c = cluster_table[cell];
      if (c <= 0 || c < t.min_cluster_freq) continue;
      const size_t ab = cell / static_cast<size_t>(distances);
      const int32_t a = static_cast<int32_t>(ab / n_words), b = static_cast<int32_t>(ab % n_words);
      const int32_t d = static_cast<int32_t>(lowest + static_cast<int64_t>(cell % static_cast<size_t>(distances)));
      forms.push_back({fold_of[static_cast<size_t>(a)], fold_of[static_cast<size_t>(b)], d, a, b, 0, 0});
    }
    for (size_t k = 0; k < forms.size(); ++k) {
      const CoOccurrence& f = forms[k];
      const size_t cell = (static_cast<size_t>(f.first) * n_words + static_cast<size_t>(f.second)) *
                              static_cast<size_t>(distances) +
                          static_cast<size_t>(f.distance - lowest);
      kept.push_back({TKWClusterList::ClusterFormattedByDistance(*folded_text[static_cast<size_t>(f.fold_first)],
                                                                 *folded_text[static_cast<size_t>(f.fold_second)],
                                                                 f.distance),
                      &forms[k], cluster_table[cell]});
    }
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& x, const Kept& y) { return x.folded < y.folded; });
  out.clusters.reserve(kept.size());
  for (const Kept& c : kept)
    out.clusters.push_back({TKWClusterList::ClusterFormattedByDistance(words[static_cast<size_t>(c.form->first)].word,
                                                                       words[static_cast<size_t>(c.form->second)].word,
                                                                       c.form->distance),
                            c.count});
  return out;
}

}  // namespace qs
