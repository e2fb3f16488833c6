// Phrase frames: cluster patterns with one word (not the first) replaced by
// the wildcard, shared by more than one cluster. The holder hands every
// reported cluster to a TPhraseFramesList; PhraseFrames then builds a tree
// of the gapped variants of all patterns in which equal variants pool their
// clusters and frequencies.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "indexes/IndexClusters.h"

namespace qs {

class TQSBaseListObject;

struct TPhraseFrame_Rec {
  std::vector<TQSBaseListObject*> linked_WL_entries;  // the clusters sharing it (not owned)
  int32_t frequency = 0;
  TTypeRecArray neighbour_pattern;
};

// The gapped variants of a pattern of n words: for each length L from n
// down to 3, each wildcard place i (1 <= i < L, i <= n - 1), each start s
// (0 <= s <= n - L), the L words from s with word i replaced.
class TGappedComb {
 public:
  void Generate(const TTypeRecArray& pattern);
  TTypeRecArrayArray combis;
};

using TPhraseFrameEvent = std::function<void(const TPhraseFrame_Rec&)>;

// Frames by pattern; a pattern inserted again adds its entry and frequency
// to the stored frame. Seeded with three empty frames per pattern length.
class TPhraseFrameTree {
 public:
  TPhraseFrameTree(int32_t min_freq, TPhraseFrameEvent on_add, int32_t longest, int32_t shortest, uint32_t lowest,
                   uint32_t highest);
  void Seed_Tree();
  void Insert(TPhraseFrame_Rec frame);
  // Calls OnAddToWordlist for each frame of more than one cluster reaching
  // the minimum frequency, in pattern order.
  void Traverse() const;
  size_t Count() const { return items_.size(); }
  TPhraseFrameEvent OnAddToWordlist;
  TQSBaseListObject* current_item_WL_Pointer = nullptr;
  int32_t current_item_frequency = 0;
  int32_t min_freq;

 private:
  std::map<TTypeRecArray, TPhraseFrame_Rec, TTypePatternLess> items_;
  int32_t longest_, shortest_;
  uint32_t lowest_, highest_;
};

class TPhraseFramesList {
 public:
  TPhraseFramesList() { Clear(); }
  void Clear();
  void AddANeighbourRec(TQSBaseListObject* entry, const TNeighbourRec& cluster);
  // The tree of frames; the caller walks it (Traverse) and frees it.
  std::unique_ptr<TPhraseFrameTree> PhraseFrames(TPhraseFrameEvent event) const;
  size_t Count() const { return frames_.size(); }
  int32_t longest_inserted, shortest_inserted;
  uint32_t lowest_inserted, highest_inserted;
  int32_t min_freq = 1;

 private:
  std::vector<TPhraseFrame_Rec> frames_;
};

}  // namespace qs
