// Phrase frames (see PhraseFrames.h).
#include "indexes/PhraseFrames.h"

#include <algorithm>

#include "platform/process_state.h"

namespace qs {

void TGappedComb::Generate(const TTypeRecArray& pattern) {
  combis.clear();
  const size_t n = pattern.size();
  if (n <= 2) return;
  for (size_t len = n; len >= 3; --len)
    for (size_t i = 1; i < n && i < len; ++i)
      for (size_t s = 0; s + len <= n; ++s) {
        TTypeRecArray v(pattern.begin() + static_cast<std::ptrdiff_t>(s),
                        pattern.begin() + static_cast<std::ptrdiff_t>(s + len));
        v[i] = kWildcardTypeNumber;
        combis.push_back(std::move(v));
      }
}

TPhraseFrameTree::TPhraseFrameTree(int32_t min_freq_, TPhraseFrameEvent on_add, int32_t longest, int32_t shortest,
                                   uint32_t lowest, uint32_t highest)
    : OnAddToWordlist(std::move(on_add)),
      min_freq(min_freq_),
      longest_(longest),
      shortest_(shortest),
      lowest_(lowest),
      highest_(highest) {
  Seed_Tree();
}

void TPhraseFrameTree::Seed_Tree() {
  if (longest_ < shortest_) return;
  const uint32_t m = (highest_ - lowest_) >> 1;
  for (int32_t len = shortest_; len <= longest_; ++len)
    for (uint32_t v : {m, m >> 1, m + (m >> 1)}) {
      TPhraseFrame_Rec seed;
      seed.neighbour_pattern.assign(static_cast<size_t>(len), v);
      items_.try_emplace(seed.neighbour_pattern, std::move(seed));
    }
}

void TPhraseFrameTree::Insert(TPhraseFrame_Rec frame) {
  auto [it, fresh] = items_.try_emplace(frame.neighbour_pattern);
  if (fresh) {
    it->second = std::move(frame);
    return;
  }
  for (TQSBaseListObject* e : frame.linked_WL_entries) it->second.linked_WL_entries.push_back(e);
  it->second.frequency += frame.frequency;
}

void TPhraseFrameTree::Traverse() const {
  if (!OnAddToWordlist) return;
  for (const auto& [key, f] : items_)
    if (f.linked_WL_entries.size() > 1 && f.frequency >= min_freq) OnAddToWordlist(f);
}

void TPhraseFramesList::Clear() {
  lowest_inserted = 2147483647;
  highest_inserted = 0;
  longest_inserted = 0;
  shortest_inserted = 2147483647;
  frames_.clear();
}

void TPhraseFramesList::AddANeighbourRec(TQSBaseListObject* entry, const TNeighbourRec& cluster) {
  TPhraseFrame_Rec f;
  f.linked_WL_entries.push_back(entry);
  f.frequency = cluster.freq;
  f.neighbour_pattern = cluster.neighbours;
  const int32_t len = static_cast<int32_t>(f.neighbour_pattern.size());
  shortest_inserted = std::min(shortest_inserted, len);
  longest_inserted = std::max(longest_inserted, len);
  if (!f.neighbour_pattern.empty()) {
    lowest_inserted = std::min(lowest_inserted, f.neighbour_pattern[0]);
    highest_inserted = std::max(highest_inserted, f.neighbour_pattern[0]);
  }
  frames_.push_back(std::move(f));
}

std::unique_ptr<TPhraseFrameTree> TPhraseFramesList::PhraseFrames(TPhraseFrameEvent event) const {
  auto tree = std::make_unique<TPhraseFrameTree>(min_freq, std::move(event), longest_inserted, shortest_inserted,
                                                 lowest_inserted, highest_inserted);
  TGappedComb comb;
  for (const TPhraseFrame_Rec& f : frames_) {
    rt::MaybeYield();
    tree->current_item_WL_Pointer = f.linked_WL_entries.empty() ? nullptr : f.linked_WL_entries.front();
    tree->current_item_frequency = f.frequency;
    comb.Generate(f.neighbour_pattern);
    for (TTypeRecArray& v : comb.combis) {
      TPhraseFrame_Rec g;
      g.linked_WL_entries.push_back(tree->current_item_WL_Pointer);
      g.frequency = tree->current_item_frequency;
      g.neighbour_pattern = std::move(v);
      tree->Insert(std::move(g));
    }
  }
  return tree;
}

}  // namespace qs
