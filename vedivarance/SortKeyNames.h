// The names of the 31 sort keys of a vedivarance list (keys 0..10 the words
// at span positions 45..55, "L5".."L1", "Centre", "R1".."R5"; then the other
// keys), as the settings file stores them and headings show them, and the
// names of span positions in general ("L7", "Centre", "R12").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

inline constexpr int32_t kSortKeyNameCount = 31;

// The name of key 0..30; empty for any other.
const std::u16string& SortKeyName(int32_t key);
// The key whose name equals name ignoring the case of A-Z; -1 when none.
int32_t SortKeyFromName(std::u16string_view name);
// "L<n>" n words left of the search word, "Centre", "R<n>" n words right;
// empty outside 0..101.
std::u16string SpanPositionName(int32_t position);

}  // namespace qs
