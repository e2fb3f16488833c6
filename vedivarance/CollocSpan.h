// CollocSpan: turns a pair of word counts (left, right), such as the
// collocate or context horizons of the vedivarance settings, into the two
// span positions of a line that bound them. The search word stands at
// position 50; positions run 0..101, so at most 50 words to the left and 51
// to the right. A negative count counts as 0.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qs {

inline constexpr int32_t kSpanCentre = 50;
inline constexpr int32_t kSpanPositions = 102;  // positions 0..101
inline constexpr uint8_t kNoSpanPosition = 102;  // a span position that names none

struct TSpanPositions {
  uint8_t left = kSpanCentre;
  uint8_t right = kSpanCentre;
  bool operator==(const TSpanPositions&) const = default;
};

inline TSpanPositions CollocSpan(int32_t left_words, int32_t right_words) {
  const int32_t l = std::clamp(left_words, 0, 50);
  const int32_t r = std::clamp(right_words, 0, 51);
  return {static_cast<uint8_t>(kSpanCentre - l), static_cast<uint8_t>(kSpanCentre + r)};
}

}  // namespace qs
