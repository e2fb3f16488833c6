// The collocates of one node word while relationships are computed: per
// collocate type, counts per distance from the node (1 to span) and the
// texts it was seen in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qs {

struct TIndexCollocatesPairedRec {
  uint32_t word_type_number = 0;
  int32_t file_number = 0;  // text of its latest occurrence
  int32_t n_files = 1;
  int32_t joint_freq_over_span = 0;  // filled when the node's walk ends
  std::vector<int32_t> joint_freqs;  // span + 1 counts, by distance
  std::vector<int32_t> gaps;         // counted as joint_freqs
  std::vector<int32_t> wheres;       // token places, only when all are stored
};

// Collocates keyed by type number, counted in flat arrays: a table by type
// number gives a collocate's entry, and the entries' counts by distance lie
// one after another. Clear() forgets the entries and keeps the memory, so
// one counter serves every node word.
class TIndexCollocatesPairedTree {
 public:
  // Type numbers below `types` (the index's) are found through a table of
  // that size; any other (a damaged file's) through a hash map.
  TIndexCollocatesPairedTree(int32_t span, bool store_all_positions, uint32_t types = 0)
      : span_(span), store_all_positions_(store_all_positions), entry_of_(types, 0) {}
  void Clear() {
    for (const Entry& e : entries_)
      if (e.type < entry_of_.size()) entry_of_[e.type] = 0;
    others_.clear();
    entries_.clear();
    counts_.clear();
    wheres_.clear();
  }
  void Count(uint32_t type, int32_t text, int32_t distance, int32_t place) {
    uint32_t& slot = type < entry_of_.size() ? entry_of_[type] : others_[type];
    if (slot == 0) {
      entries_.push_back(Entry{type, text, 1});
      counts_.resize(counts_.size() + static_cast<size_t>(span_) + 1, 0);
      if (store_all_positions_) wheres_.emplace_back();
      slot = static_cast<uint32_t>(entries_.size());
    } else {
      Entry& e = entries_[slot - 1];
      if (e.file_number != text) {
        ++e.n_files;
        e.file_number = text;
      }
    }
    ++counts_[(slot - 1) * (static_cast<size_t>(span_) + 1) + static_cast<size_t>(distance)];
    if (store_all_positions_) wheres_[slot - 1].push_back(place);
  }
  // Calls visit(rec) in ascending type number for every collocate whose
  // counts over the span reach min_joint (joint_freq_over_span filled).
  template <class Visit>
  void ForEachReaching(int32_t min_joint, Visit&& visit) const {
    std::vector<uint32_t> order;
    const size_t width = static_cast<size_t>(span_) + 1;
    for (uint32_t k = 0; k < entries_.size(); ++k) {
      int32_t sum = 0;
      for (size_t d = 0; d < width; ++d) sum += counts_[k * width + d];
      if (sum >= min_joint) order.push_back(k);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return entries_[a].type < entries_[b].type; });
    TIndexCollocatesPairedRec r;
    for (uint32_t k : order) {
      const Entry& e = entries_[k];
      r.word_type_number = e.type;
      r.file_number = e.file_number;
      r.n_files = e.n_files;
      r.joint_freqs.assign(counts_.begin() + static_cast<std::ptrdiff_t>(k * width),
                           counts_.begin() + static_cast<std::ptrdiff_t>((k + 1) * width));
      r.gaps = r.joint_freqs;
      r.joint_freq_over_span = 0;
      for (int32_t v : r.joint_freqs) r.joint_freq_over_span += v;
      if (store_all_positions_) r.wheres = wheres_[k];
      visit(r);
    }
  }
  size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    uint32_t type;
    int32_t file_number;
    int32_t n_files;
  };
  int32_t span_;
  bool store_all_positions_;
  std::vector<uint32_t> entry_of_;  // by type number: entry number + 1; 0 none
  std::unordered_map<uint32_t, uint32_t> others_;
  std::vector<Entry> entries_;
  std::vector<int32_t> counts_;     // span + 1 per entry
  std::vector<std::vector<int32_t>> wheres_;
};

}  // namespace qs
