// The grid headings of a list: one heading per grid column, naming the list
// column it shows (its true column) and how it is shown. The list engine
// keeps them (Clear drops them, ClearButNotGridHeadings keeps them); which
// headings a list type has is decided by whoever builds the heading copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qs {

struct TGridHeading {
  int32_t true_col = 0;        // the list's column number
  int32_t heading_id = 0;      // identifier of the heading (1950: the set column)
  std::u16string text;
  bool visible = true;
  uint8_t kind = 0;            // heading kind: 0 text, other values numeric kinds
  uint8_t data_kind = 1;       // TGridDataKind of the column's cells (1 number, 0 text)
  uint8_t decimals = 0;
  int32_t width = 0;           // display width, 0: none
  bool carries_totals = false; // column totals are computed for it
  bool is_set_column = false;  // a category (set) column
  uint8_t output_case = 0;
  uint32_t font_colour = 0;
  uint32_t background_colour = 0;
  bool colours_valid = false;
};

class TGridHeaderList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // nullptr outside 0..Count()-1.
  const TGridHeading* Get(int32_t grid_col) const {
    return grid_col >= 0 && grid_col < Count() ? &items_[static_cast<size_t>(grid_col)] : nullptr;
  }
  TGridHeading* Get(int32_t grid_col) {
    return grid_col >= 0 && grid_col < Count() ? &items_[static_cast<size_t>(grid_col)] : nullptr;
  }
  void Add(TGridHeading h) { items_.push_back(std::move(h)); }
  void Clear() { items_.clear(); }
  // The true column of a grid column; the grid column itself without headings.
  int32_t TrueColumn(int32_t grid_col) const {
    const TGridHeading* h = Get(grid_col);
    return h ? h->true_col : grid_col;
  }
  // The grid column showing a true column; -1 when none does.
  int32_t GridColumnOf(int32_t true_col) const {
    for (int32_t i = 0; i < Count(); ++i)
      if (items_[static_cast<size_t>(i)].true_col == true_col) return i;
    return -1;
  }
  // Headings fixed by their owner are not re-laid out by refreshes.
  bool fixed = false;
  std::vector<TGridHeading>& Items() { return items_; }
  const std::vector<TGridHeading>& Items() const { return items_; }

 private:
  std::vector<TGridHeading> items_;
};

}  // namespace qs
