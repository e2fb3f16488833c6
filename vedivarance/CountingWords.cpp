// Distinct words by number; see CountingWords.h.
#include "vedivarance/CountingWords.h"

#include <algorithm>
#include <cstring>

namespace qs::line_counting {

uint64_t TCountingWords::Hash(std::u16string_view w) {
  // Four units a step, then the last ones with the length; mixed so that
  // the low bits (the table's slot) depend on every unit.
  const size_t n = w.size();
  const auto* p = reinterpret_cast<const unsigned char*>(w.data());
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t v;
    std::memcpy(&v, p + 2 * i, 8);
    h = (h ^ v) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  uint64_t v = 0;
  if (i < n) std::memcpy(&v, p + 2 * i, 2 * (n - i));
  h = (h ^ v) * 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 33);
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
    if (hashes_[static_cast<size_t>(id)] != h) continue;
    // The same hash: the same units (compared as bytes) make the same word.
    const std::u16string_view known = Word(id);
    if (known.size() == word.size() &&
        (word.empty() || std::memcmp(known.data(), word.data(), word.size() * sizeof(char16_t)) == 0))
      return id;
  }
}

}  // namespace qs::line_counting
