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
  std::vector<uint32_t> words;
  for (int32_t len = shortest_; len <= longest_; ++len)
    for (uint32_t v : {m, m >> 1, m + (m >> 1)}) {
      words.assign(static_cast<size_t>(len), v);
      TInserted seed{static_cast<uint32_t>(keys_.size()), len, static_cast<uint32_t>(entries_.size()), 0, 0};
      keys_.insert(keys_.end(), words.begin(), words.end());
      inserted_.push_back(seed);
    }
}

void TPhraseFrameTree::Insert(const TPhraseFrame_Rec& frame) {
  inserted_.push_back(TInserted{static_cast<uint32_t>(keys_.size()), static_cast<int32_t>(frame.neighbour_pattern.size()),
                                static_cast<uint32_t>(entries_.size()),
                                static_cast<int32_t>(frame.linked_WL_entries.size()), frame.frequency});
  keys_.insert(keys_.end(), frame.neighbour_pattern.begin(), frame.neighbour_pattern.end());
  entries_.insert(entries_.end(), frame.linked_WL_entries.begin(), frame.linked_WL_entries.end());
}

void TPhraseFrameTree::Reserve(size_t patterns, size_t words) {
  inserted_.reserve(inserted_.size() + patterns);
  entries_.reserve(entries_.size() + patterns);
  keys_.reserve(keys_.size() + words);
}

void TPhraseFrameTree::InsertPattern(const uint32_t* words, int32_t len, TQSBaseListObject* entry, int32_t frequency) {
  inserted_.push_back(
      TInserted{static_cast<uint32_t>(keys_.size()), len, static_cast<uint32_t>(entries_.size()), 1, frequency});
  keys_.insert(keys_.end(), words, words + len);
  entries_.push_back(entry);
}

bool TPhraseFrameTree::SamePattern(const TInserted& a, const TInserted& b) const {
  return a.len == b.len && std::equal(keys_.begin() + a.key_at, keys_.begin() + a.key_at + a.len, keys_.begin() + b.key_at);
}

std::vector<uint32_t> TPhraseFrameTree::Order() const {
  std::vector<uint32_t> order(inserted_.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  const uint32_t* keys = keys_.data();
  // Equal patterns keep the order they came in.
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const TInserted& a = inserted_[x];
    const TInserted& b = inserted_[y];
    if (a.len != b.len) return a.len < b.len;
    for (int32_t j = 0; j < a.len; ++j) {
      const uint32_t u = keys[a.key_at + j], v = keys[b.key_at + j];
      if (u != v) return u < v;
    }
    return x < y;
  });
  return order;
}

size_t TPhraseFrameTree::Count() const {
  const std::vector<uint32_t> order = Order();
  size_t n = 0;
  for (size_t k = 0; k < order.size(); ++k)
    if (k == 0 || !SamePattern(inserted_[order[k - 1]], inserted_[order[k]])) ++n;
  return n;
}

void TPhraseFrameTree::Traverse() const {
  if (!OnAddToWordlist) return;
  const std::vector<uint32_t> order = Order();
  TPhraseFrame_Rec f;
  for (size_t k = 0; k < order.size();) {
    const TInserted& first = inserted_[order[k]];
    size_t end = k + 1;
    int64_t entries = first.entries;
    while (end < order.size() && SamePattern(first, inserted_[order[end]])) entries += inserted_[order[end++]].entries;
    if (entries > 1) {
      // Frequencies add up as 32-bit values, as each insertion did.
      uint32_t frequency = 0;
      for (size_t j = k; j < end; ++j) frequency += static_cast<uint32_t>(inserted_[order[j]].frequency);
      if (static_cast<int32_t>(frequency) >= min_freq) {
        f.frequency = static_cast<int32_t>(frequency);
        f.neighbour_pattern.assign(keys_.begin() + first.key_at, keys_.begin() + first.key_at + first.len);
        f.linked_WL_entries.clear();
        for (size_t j = k; j < end; ++j) {
          const TInserted& r = inserted_[order[j]];
          f.linked_WL_entries.insert(f.linked_WL_entries.end(), entries_.begin() + r.entries_at,
                                     entries_.begin() + r.entries_at + r.entries);
        }
        OnAddToWordlist(f);
      }
    }
    k = end;
  }
}

void TPhraseFramesList::Clear() {
  lowest_inserted = 2147483647;
  highest_inserted = 0;
  longest_inserted = 0;
  shortest_inserted = 2147483647;
  frames_.clear();
  keys_.clear();
}

void TPhraseFramesList::AddANeighbourRec(TQSBaseListObject* entry, const TNeighbourRec& cluster) {
  const std::vector<uint32_t>& words = cluster.neighbours;
  const int32_t len = static_cast<int32_t>(words.size());
  shortest_inserted = std::min(shortest_inserted, len);
  longest_inserted = std::max(longest_inserted, len);
  if (!words.empty()) {
    lowest_inserted = std::min(lowest_inserted, words[0]);
    highest_inserted = std::max(highest_inserted, words[0]);
  }
  frames_.push_back(TCluster{entry, cluster.freq, keys_.size(), words.size()});
  keys_.insert(keys_.end(), words.begin(), words.end());
}

std::unique_ptr<TPhraseFrameTree> TPhraseFramesList::PhraseFrames(TPhraseFrameEvent event) const {
  auto tree = std::make_unique<TPhraseFrameTree>(min_freq, std::move(event), longest_inserted, shortest_inserted,
                                                 lowest_inserted, highest_inserted);
  // The gapped variants of each pattern, in TGappedComb's order.
  size_t variants = 0, words = 0;
  for (const TCluster& f : frames_)
    for (size_t len = 3; len <= f.len; ++len) {
      variants += (len - 1) * (f.len - len + 1);
      words += len * (len - 1) * (f.len - len + 1);
    }
  tree->Reserve(variants, words);
  std::vector<uint32_t> v;
  for (const TCluster& f : frames_) {
    rt::MaybeYield();
    tree->current_item_WL_Pointer = f.entry;
    tree->current_item_frequency = f.frequency;
    const size_t n = f.len;
    if (n <= 2) continue;
    const uint32_t* pattern = keys_.data() + f.key_at;
    for (size_t len = n; len >= 3; --len)
      for (size_t i = 1; i < n && i < len; ++i)
        for (size_t s = 0; s + len <= n; ++s) {
          v.assign(pattern + s, pattern + s + len);
          v[i] = kWildcardTypeNumber;
          tree->InsertPattern(v.data(), static_cast<int32_t>(len), tree->current_item_WL_Pointer,
                              tree->current_item_frequency);
        }
  }
  return tree;
}

}  // namespace qs
