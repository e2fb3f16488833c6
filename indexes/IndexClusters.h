// Clusters from a word-list index: runs of consecutive running words (as
// type numbers) that recur. TIndexHandler::ComputeClusters walks, for every
// node word, the chain of its occurrences in the token records (read into
// memory at once, TIndexTokenView) and counts the clusters starting there in
// a TClusterCounter (per node word, and per text when clusters are counted
// per text); every cluster passing the limits is reported through the
// handler's OnClusterAddToWordlist.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "indexes/IndexFiles.h"

namespace qs {

class TQSStatsList;

using TTypeRecArray = std::vector<uint32_t>;
using TTypeRecArrayArray = std::vector<TTypeRecArray>;

// Type number standing for any word in a pattern (written "*").
inline constexpr uint32_t kWildcardTypeNumber = 0x0FFFFFFF;
// Largest cluster: the token buffer of one read.
inline constexpr int32_t kMaxClusterSize = kMaxTokensInOneRead;

// Shorter pattern first, then the type numbers one by one as unsigned.
int CompareByMWIWordTypes(const TTypeRecArray& a, const TTypeRecArray& b);
struct TTypePatternLess {
  bool operator()(const TTypeRecArray& a, const TTypeRecArray& b) const { return CompareByMWIWordTypes(a, b) < 0; }
};

// One cluster while counting.
struct TNeighbourRec {
  int32_t neighbour_n_files = 1;  // texts it occurs in
  int32_t file_number = 0;        // text of its latest occurrence
  int32_t freq = 1;
  // Text number and byte position of each occurrence (dispersion only).
  std::vector<std::pair<int32_t, int32_t>> hits_info;
  TTypeRecArray neighbours;  // the words, without marker bits
};

// The clusters of one node word (per text when counted per text), counted
// in a flat hash table: the words of every cluster lie one after another in
// one array, an entry holds its counts, and the slots hold entry numbers.
// Clear() keeps the memory for the next node word.
class TClusterCounter {
 public:
  TClusterCounter(int32_t min_freq, bool keep_hits) : min_freq_(min_freq), keep_hits_(keep_hits) {}
  void Clear();
  // Counts one occurrence of the first n words of `types` (markers are
  // dropped) in tree `tree`, text `text`, at byte `byte_pos`; n >= 1. The
  // hash of the words is built word by word: `hash` is HashStart(tree)
  // followed by HashMore for each of the n words.
  void Add(const uint32_t* types, int32_t n, uint64_t hash, int32_t tree, int32_t text, int32_t byte_pos);
  static uint64_t HashStart(int32_t tree) { return Mix(0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(tree)); }
  static uint64_t HashMore(uint64_t h, uint32_t type) { return Mix(h ^ (type & 0x0FFFFFFFu)); }
  // The clusters reaching the minimum frequency, by tree and then in the
  // order of CompareByMWIWordTypes, each with its words (and its hits), in
  // the first n records of `out` (n returned; records past them are left
  // for reuse); most_frequent_cluster := the largest frequency among them
  // (or left). `trees` receives each one's tree.
  size_t InOrder(std::vector<TNeighbourRec>& out, std::vector<int32_t>& trees);
  int32_t most_frequent_cluster = 0;
  size_t Count() const { return entries_.size(); }

 private:
  static uint64_t Mix(uint64_t h) {
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
  }
  struct Entry {
    uint64_t hash;
    uint32_t key_at;   // first word in keys_
    int32_t len;
    int32_t tree;
    int32_t freq;
    int32_t n_files;
    int32_t file_number;
    int32_t first_hit;  // in hits_; -1 none
    int32_t last_hit;
  };
  struct Hit {
    int32_t text, pos, next;
  };
  void Grow();
  std::vector<uint32_t> keys_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry number + 1; 0 empty
  std::vector<Hit> hits_;
  std::vector<const Entry*> kept_;
  int32_t min_freq_;
  bool keep_hits_;
};

// What OnClusterAddToWordlist receives for one cluster.
struct TClusterAddInfo {
  const TIndexTypeRec* base;  // the node word
  float percent;              // its share of all tokens
  const TNeighbourRec* word_info;
  int32_t number, out_of;     // the node's place in the walk, number of nodes
  int32_t file_number;        // index of the neighbour tree
  int32_t number_of_files;    // number of neighbour trees
};

// The corpus of an index (its texts one after another, their byte sizes
// from the statistics list) cut into `divisions` equal byte ranges, and the
// dispersion of places (text number from 1, byte position) over them: 0
// without places; a place outside the ranges is reported as a fault and
// not counted.
class TCorpusByteDivisions {
 public:
  TCorpusByteDivisions(const TQSStatsList& stats, int32_t divisions);
  float DispersionOf(const std::vector<std::pair<int32_t, int32_t>>& places) const;

 private:
  std::vector<int64_t> text_start_;  // corpus offset of each text, then the total
  std::vector<int64_t> limits_;      // upper limits of the ranges
  mutable std::vector<int32_t> counts_;
};

// Dispersion of a cluster's hits over `divisions` equal byte ranges of the
// corpus (TCorpusByteDivisions).
float ClusterDispersion(const TNeighbourRec& cluster, const TQSStatsList& stats, int32_t divisions);

}  // namespace qs
