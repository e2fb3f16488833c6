// Counting key-word links and key clusters from the hit positions of the
// key words (the counting part of T_WholeKeywordsHolder::ComputeAllLinks).
//
// Two key words i < j (in plot-list order) co-occur once for every hit p of
// i and hit q of j with min_span <= |p - q| <= max_span. Each co-occurrence
// adds one to the pair's strength and to the link tokens of both words and
// counts the key cluster of the two words in text order with the distance
// marked (TKWClusterList::ClusterFormattedByDistance). Clusters are tallied
// without regard to case; the form kept is the one the pair-by-pair loops
// (i, then j, then p, then q ascending) meet first.
//
// The key words are taken in plot-list order, each finding its co-occurrences
// with the later ones from its own hits among all hits in text order, so
// the cost grows with the number of positions and co-occurrences rather
// than with the number of pairs of key words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keywords/KWLinks.h"

namespace qs {

struct TKWLinkWord {
  std::u16string word;             // UTF-16 text of the key word
  std::vector<int32_t> positions;  // word numbers of its hits, ascending
  bool takes_part = true;
  // The key word's number in the links (0: its 1-based index).
  int32_t number = 0;
};

struct TKWLinkThresholds {
  int32_t min_cluster_freq = 0;
  int32_t min_link_strength = 0;
  int32_t min_span = 0;
  int32_t max_span = 0;
};

struct TKWLinkCounts {
  // Per key word (index as in the input): the later key words it links to,
  // strongest first (equal strengths in plot-list order), by their numbers.
  std::vector<std::vector<TKWLinkEntryLinkedInfoRec>> linked;
  std::vector<int32_t> link_tokens;
  // Clusters found at least min_cluster_freq times, in case-insensitive order.
  std::vector<TKWLinkClusterRec> clusters;
  bool stopped = false;
};

// Progress and stopping in the terms of the pair-by-pair loops. key_word(i)
// is asked before key word i (by its index in words) is counted: false
// stops (what was counted so far is kept). later_key_word(j) is told, as
// the links of key word i are made, each later key word j that takes part
// with j mod 16 = 15. keep_going() is asked every 4,096 hits of a key word:
// false stops.
struct TKWLinkProgress {
  std::function<bool(int32_t)> key_word;
  std::function<void(int32_t)> later_key_word;
  std::function<bool()> keep_going;
};

// lcid: the locale of the case-insensitive cluster tally.
TKWLinkCounts CountKeyWordLinks(const std::vector<TKWLinkWord>& words, const TKWLinkThresholds& t, uint32_t lcid,
                                const TKWLinkProgress& progress = {});

}  // namespace qs
