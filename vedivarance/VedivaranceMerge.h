// The bookkeeping of merging two vedivarances: one record per line taken
// over (its merge number, its text's full name and its search word as
// typed), so that the line can find its text and search word again in the
// merged lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qs {

struct TConcEntryMergeRec {
  int32_t merge_num = 0;
  std::u16string full_filename;
  std::u16string search_word;
};

class TConcEntryMergeRecHolder {
 public:
  explicit TConcEntryMergeRecHolder(const TConcEntryMergeRec& rec) : rec_(rec) {}
  const TConcEntryMergeRec& Rec() const { return rec_; }

 private:
  TConcEntryMergeRec rec_;
};

// Owns its holders. IndexOfN goes through a map of merge numbers.
class TConcEntryMergeRecList {
 public:
  int32_t Add(const TConcEntryMergeRec& rec);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TConcEntryMergeRec& Items(int32_t i) const { return items_[static_cast<size_t>(i)]->Rec(); }
  void Clear();
  // The index of the first holder whose merge_num is n, or -1.
  int32_t IndexOfN(int32_t n) const;

 private:
  std::vector<std::unique_ptr<TConcEntryMergeRecHolder>> items_;
  std::unordered_map<int32_t, int32_t> first_of_;
};

}  // namespace qs
