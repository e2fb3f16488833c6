// THitlinerJumpToList: places to jump to in the source texts, each a text
// number counted from 0 (the position in the chosen-texts list) and a byte
// position in that text. The list owns its entries.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace qs {

struct THitlinerJumpToHolder {
  int32_t text = 0;           // from 0
  int32_t byte_position = 0;  // in that text
  bool operator==(const THitlinerJumpToHolder&) const = default;
};

class THitlinerJumpToList {
 public:
  void Add(int32_t text, int32_t byte_position) { items_.push_back({text, byte_position}); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const THitlinerJumpToHolder& operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }
  const std::vector<THitlinerJumpToHolder>& Items() const { return items_; }
  void Clear() { items_.clear(); }
  // Each text number once, in the order of its first place in the list.
  std::vector<int32_t> Filenumbers() const {
    std::vector<int32_t> out;
    std::unordered_set<int32_t> seen;
    for (const THitlinerJumpToHolder& h : items_)
      if (seen.insert(h.text).second) out.push_back(h.text);
    return out;
  }

 private:
  std::vector<THitlinerJumpToHolder> items_;
};

}  // namespace qs
