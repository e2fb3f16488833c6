// Phrase frames: cluster patterns with one word (not the first) replaced by
// the wildcard, shared by more than one cluster. The holder hands every
// reported cluster to a TPhraseFramesList; PhraseFrames then builds a tree
// of the gapped variants of all patterns in which equal variants pool their
// clusters and frequencies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "indexes/IndexClusters.h"

namespace qs {

class TQSBaseListObject;

struct TPhraseFrame_Rec {
  std::vector<TQSBaseListObject*> linked_WL_entries;  // the clusters sharing it (not owned)
  // Beside each of linked_WL_entries: the cluster's number, counted from 0
  // in the order the clusters were handed to the TPhraseFramesList
  // (kNoClusterNumber for an entry inserted as part of a frame).
  std::vector<uint32_t> linked_numbers;
  int32_t frequency = 0;
  TTypeRecArray neighbour_pattern;
};

// The gapped variants of a pattern of n words: for each length L from n
// down to 3, each wildcard place i (1 <= i < L, i <= n - 1), each start s
// (0 <= s <= n - L), the L words from s with word i replaced.
inline constexpr uint32_t kNoClusterNumber = 0xFFFFFFFFu;

class TGappedComb {
 public:
  void Generate(const TTypeRecArray& pattern);
  TTypeRecArrayArray combis;
};

using TPhraseFrameEvent = std::function<void(const TPhraseFrame_Rec&)>;

// Frames by pattern; a pattern inserted again adds its entries and
// frequency to the stored frame. Seeded with three empty frames per pattern
// length. The patterns inserted lie one after another in flat arrays; equal
// ones are brought together (in the order they came) by one sort when the
// tree is walked.
class TPhraseFrameTree {
 public:
  TPhraseFrameTree(int32_t min_freq, TPhraseFrameEvent on_add, int32_t longest, int32_t shortest, uint32_t lowest,
                   uint32_t highest);
  void Seed_Tree();
  void Insert(const TPhraseFrame_Rec& frame);
  // Room for that many more patterns and words.
  void Reserve(size_t patterns, size_t words);
  // Inserts the pattern of `len` words at `words` with one entry, the
  // cluster numbered `number`.
  void InsertPattern(const uint32_t* words, int32_t len, TQSBaseListObject* entry, int32_t frequency,
                     uint32_t number = kNoClusterNumber);
  // Calls OnAddToWordlist for each frame of more than one cluster reaching
  // the minimum frequency, in pattern order.
  void Traverse() const;
  // The distinct patterns held (seeds included).
  size_t Count() const;
  TPhraseFrameEvent OnAddToWordlist;
  TQSBaseListObject* current_item_WL_Pointer = nullptr;
  int32_t current_item_frequency = 0;
  int32_t min_freq;

 private:
  struct TInserted {
    uint32_t key_at;
    int32_t len;
    uint32_t entries_at;
    int32_t entries;
    int32_t frequency;
  };
  // The inserted patterns by pattern, equal ones in the order they came.
  std::vector<uint32_t> Order() const;
  bool SamePattern(const TInserted& a, const TInserted& b) const;
  std::vector<uint32_t> keys_;
  std::vector<TQSBaseListObject*> entries_;
  std::vector<uint32_t> numbers_;  // beside entries_
  std::vector<TInserted> inserted_;
  int32_t longest_, shortest_;
  uint32_t lowest_, highest_;
};

// One frame of three words as the tree reports it: its words, its
// frequency and the numbers of its clusters in order.
using TFrameOfThree =
    std::function<void(const uint32_t* pattern, int32_t frequency, const uint32_t* numbers, size_t n)>;
// The frames of clusters numbered 0 to n - 1 (words_of(k): the words of
// cluster k and their count; frequency_of(k): its frequency), when none is
// longer than three words and so every frame has three: reports the frames
// that a TPhraseFramesList given those clusters in that order would report
// through its tree (at least min_freq), in the tree's order, without
// building the tree, and returns True. False (nothing reported) when a
// cluster is longer.
bool FramesOfThreeWordClusters(size_t n, const std::function<std::pair<const uint32_t*, size_t>(size_t)>& words_of,
                               const std::function<int32_t(size_t)>& frequency_of, int32_t min_freq,
                               const TFrameOfThree& on_frame);

class TPhraseFramesList {
 public:
  TPhraseFramesList() { Clear(); }
  void Clear();
  void AddANeighbourRec(TQSBaseListObject* entry, const TNeighbourRec& cluster);
  // The same for a cluster of `len` words at `words` of that frequency.
  void AddCluster(TQSBaseListObject* entry, const uint32_t* words, size_t len, int32_t frequency);
  // Room for that many more clusters and words.
  void Reserve(size_t clusters, size_t words);
  // The tree of frames; the caller walks it (Traverse) and frees it.
  std::unique_ptr<TPhraseFrameTree> PhraseFrames(TPhraseFrameEvent event) const;
  size_t Count() const { return frames_.size(); }
  int32_t longest_inserted, shortest_inserted;
  uint32_t lowest_inserted, highest_inserted;
  int32_t min_freq = 1;

 private:
  // The clusters handed over, their words one after another in keys_.
  struct TCluster {
    TQSBaseListObject* entry;
    int32_t frequency;
    size_t key_at;
    size_t len;
  };
  std::vector<TCluster> frames_;
  std::vector<uint32_t> keys_;
};

}  // namespace qs
