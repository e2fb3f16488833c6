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
                                const std::function<bool(int32_t, int32_t)>& progress) {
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

  std::vector<uint64_t> pairs;
  std::vector<CoOccurrence> found;
  const int64_t min_span = t.min_span, max_span = t.max_span;
  // With few key words, no two equal but for case and a short span, pairs
  // and clusters are counted in tables indexed by the words and distance.
  const int64_t lowest = std::max<int64_t>(min_span, 0);
  const int64_t distances = max_span >= lowest ? max_span - lowest + 1 : 0;
  const int64_t taking_part = static_cast<int64_t>(std::count_if(words.begin(), words.end(), [](const TKWLinkWord& w) {
    return w.takes_part;
  }));
  constexpr int64_t kDenseCells = int64_t{1} << 25;
  const bool dense = static_cast<int64_t>(fold_ids.size()) == taking_part && distances > 0 &&
                     static_cast<int64_t>(n_words) * static_cast<int64_t>(n_words) * (distances + 1) <= kDenseCells;
  std::vector<int32_t> pair_table, cluster_table;
  if (dense) {
    pair_table.assign(n_words * n_words, 0);
    cluster_table.assign(n_words * n_words * static_cast<size_t>(distances), 0);
  }
  constexpr size_t kProgressStep = 1u << 16;
  if (max_span >= 0 && max_span >= min_span) {
    for (size_t k = 0; k < hits.size(); ++k) {
      if (progress && k % kProgressStep == 0 && !progress(static_cast<int32_t>(k * 100 / hits.size()), who(k))) {
        out.stopped = true;
        break;
      }
      const int32_t p = pos(k), a = who(k);
      for (size_t m = k + 1; m < hits.size(); ++m) {
        const int64_t d = static_cast<int64_t>(pos(m)) - p;
        if (d > max_span) break;
        const int32_t b = who(m);
        if (b == a || d < min_span) continue;
        const int32_t i = std::min(a, b), j = std::max(a, b);
        ++out.link_tokens[static_cast<size_t>(a)];
        ++out.link_tokens[static_cast<size_t>(b)];
        if (dense) {
          ++pair_table[static_cast<size_t>(i) * n_words + static_cast<size_t>(j)];
          ++cluster_table[(static_cast<size_t>(a) * n_words + static_cast<size_t>(b)) * static_cast<size_t>(distances) +
                          static_cast<size_t>(d - lowest)];
          continue;
        }
        pairs.push_back((static_cast<uint64_t>(i) << 32) | static_cast<uint32_t>(j));
        found.push_back({fold_of[static_cast<size_t>(a)], fold_of[static_cast<size_t>(b)], static_cast<int32_t>(d), a,
                         b, p, pos(m)});
      }
    }
  }

  // Links of each key word: the later key words, strongest first, equal
  // strengths in plot-list order.
  auto number = [&words](size_t j) {
    return words[j].number != 0 ? words[j].number : static_cast<int32_t>(j) + 1;
  };
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::vector<std::pair<int32_t, int32_t>>> met(n_words);  // (later index, count)
  if (dense)
    for (size_t i = 0; i < n_words; ++i)
      for (size_t j = i + 1; j < n_words; ++j)
        if (const int32_t c = pair_table[i * n_words + j]; c > 0) met[i].emplace_back(static_cast<int32_t>(j), c);
  std::vector<int32_t>().swap(pair_table);
  for (size_t k = 0; k < pairs.size();) {
    size_t e = k;
    while (e < pairs.size() && pairs[e] == pairs[k]) ++e;
    met[static_cast<size_t>(pairs[k] >> 32)].emplace_back(static_cast<int32_t>(pairs[k] & 0xFFFFFFFFu),
                                                          static_cast<int32_t>(e - k));
    k = e;
  }
  std::vector<uint64_t>().swap(pairs);
  for (size_t i = 0; i < n_words; ++i) {
    if (!words[i].takes_part) continue;
    std::vector<std::pair<int32_t, int32_t>>& items = met[i];
    if (t.min_link_strength <= 0) {
      // Key words never met count too (strength 0); items are in index order.
      std::vector<std::pair<int32_t, int32_t>> all;
      size_t k = 0;
      for (size_t j = i + 1; j < n_words; ++j) {
        if (!words[j].takes_part) continue;
        if (k < items.size() && items[k].first == static_cast<int32_t>(j))
          all.push_back(items[k++]);
        else
          all.emplace_back(static_cast<int32_t>(j), 0);
      }
      items.swap(all);
    }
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
