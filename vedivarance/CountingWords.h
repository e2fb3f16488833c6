// Distinct words numbered in the order first met, in one pool of text with
// an open-addressing table: the counts and the sort keys number the words
// of hundreds of thousands of lines with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs::line_counting {

// Distinct words by number (0, 1, ...), in the order first met.
class TCountingWords {
 public:
  int32_t Intern(std::u16string_view word);
  // Forgets every word but keeps the memory, for a table filled again.
  void Clear();
  std::u16string_view Word(int32_t id) const {
    return std::u16string_view(pool_).substr(starts_[static_cast<size_t>(id)],
                                             starts_[static_cast<size_t>(id) + 1] - starts_[static_cast<size_t>(id)]);
  }
  int32_t Count() const { return static_cast<int32_t>(starts_.size()) - 1; }
  // Some word holds a space (so joined words may read alike).
  bool AnyWithSpace() const { return any_space_; }
  static uint64_t Hash(std::u16string_view w);

 private:
  void Grow();
  std::u16string pool_;
  std::vector<uint32_t> starts_{0};
  std::vector<uint64_t> hashes_;
  std::vector<int32_t> slots_;  // open addressing; -1 empty
  bool any_space_ = false;
};

}  // namespace qs::line_counting
