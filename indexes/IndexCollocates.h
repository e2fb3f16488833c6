// The collocates of one node word while relationships are computed: per
// collocate type, counts per distance from the node (1 to span) and the
// texts it was seen in.
#pragma once

#include <cstdint>
#include <map>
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

// Collocates keyed by type number (ascending).
class TIndexCollocatesPairedTree {
 public:
  TIndexCollocatesPairedTree(int32_t span, bool store_all_positions)
      : span_(span), store_all_positions_(store_all_positions) {}
  void Count(uint32_t type, int32_t text, int32_t distance, int32_t place) {
    auto [it, fresh] = items_.try_emplace(type);
    TIndexCollocatesPairedRec& r = it->second;
    if (fresh) {
      r.word_type_number = type;
      r.file_number = text;
      r.joint_freqs.assign(static_cast<size_t>(span_) + 1, 0);
      r.gaps.assign(static_cast<size_t>(span_) + 1, 0);
    } else if (r.file_number != text) {
      ++r.n_files;
      r.file_number = text;
    }
    ++r.joint_freqs[static_cast<size_t>(distance)];
    ++r.gaps[static_cast<size_t>(distance)];
    if (store_all_positions_) r.wheres.push_back(place);
  }
  std::map<uint32_t, TIndexCollocatesPairedRec>& Items() { return items_; }

 private:
  std::map<uint32_t, TIndexCollocatesPairedRec> items_;
  int32_t span_;
  bool store_all_positions_;
};

}  // namespace qs
