// Clusters from a word-list index: runs of consecutive running words (as
// type numbers) that recur. TIndexHandler::ComputeClusters walks, for every
// node word, the chain of its occurrences in the token file and counts the
// clusters starting there in a TNeighbourTree (one per node word, or one per
// text and node word when clusters are counted per text); every cluster
// passing the limits is reported through the handler's
// OnClusterAddToWordlist.
#pragma once

#include <cstdint>
#include <map>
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

// The clusters of one node word (and one text when counted per text).
class TNeighbourTree {
 public:
  TNeighbourTree(int32_t min_freq, bool keep_hits) : min_freq_(min_freq), keep_hits_(keep_hits) {}
  // Counts one occurrence of the pattern in text `text` at byte `byte_pos`.
  void Add(const uint32_t* types, int32_t n, int32_t text, int32_t byte_pos);
  // Fills identical_neighbour_Rec_lists with the clusters reaching the
  // minimum frequency, in tree order; most_frequent_cluster := the largest
  // frequency seen.
  void Do_In_Order();
  std::vector<const TNeighbourRec*> identical_neighbour_Rec_lists;
  int32_t most_frequent_cluster = 0;
  int32_t current_filenumber = 0;
  size_t Count() const { return items_.size(); }

 private:
  std::map<TTypeRecArray, TNeighbourRec, TTypePatternLess> items_;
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

// Dispersion of a cluster's hits over `divisions` equal byte ranges of the
// corpus (the text sizes of the statistics list); 0 without hits. A hit
// outside the ranges is reported as a fault and not counted.
float ClusterDispersion(const TNeighbourRec& cluster, const TQSStatsList& stats, int32_t divisions);

}  // namespace qs
