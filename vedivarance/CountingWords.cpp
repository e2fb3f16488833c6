// Distinct words by number; see CountingWords.h.
#include "vedivarance/CountingWords.h"

#include <algorithm>

namespace qs::line_counting {

uint64_t TCountingWords::Hash(std::u16string_view w) {
  uint64_t h = 0xcbf29ce484222325ull ^ w.size();
  for (char16_t c : w) h = (h ^ c) * 0x100000001b3ull;
  return h ^ (h >> 29);
}

void TCountingWords::Grow() {
  const size_t size = std::max<size_t>(slots_.size() * 2, 1024);
  slots_.assign(size, -1);
  const size_t mask = size - 1;
  for (size_t id = 0; id < hashes_.size(); ++id) {
    size_t s = hashes_[id] & mask;
    while (slots_[s] >= 0) s = (s + 1) & mask;
    slots_[s] = static_cast<int32_t>(id);
  }
}

void TCountingWords::Clear() {
  pool_.clear();
  starts_.resize(1);
  hashes_.clear();
  std::fill(slots_.begin(), slots_.end(), -1);
  any_space_ = false;
}

int32_t TCountingWords::Intern(std::u16string_view word) {
  if ((hashes_.size() + 1) * 2 > slots_.size()) Grow();
  const uint64_t h = Hash(word);
  const size_t mask = slots_.size() - 1;
  for (size_t s = h & mask;; s = (s + 1) & mask) {
    const int32_t id = slots_[s];
    if (id < 0) {
      const int32_t fresh = Count();
      slots_[s] = fresh;
      hashes_.push_back(h);
      pool_.append(word);
      starts_.push_back(static_cast<uint32_t>(pool_.size()));
      if (word.find(u' ') != std::u16string_view::npos) any_space_ = true;
      return fresh;
    }
    if (hashes_[static_cast<size_t>(id)] == h && Word(id) == word) return id;
  }
}

}  // namespace qs::line_counting
