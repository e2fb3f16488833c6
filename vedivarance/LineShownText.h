// The text operations that turn a vedivarance line into the line as shown:
// cutting at the end of its file, blanking the hit to the widest hit of the
// list, cutting to whole sentences, hiding text outside a tag pair, centring
// on the search word, and whether a tag kind is hidden. Indexes are 0-based
// characters of the shown text; midpoint is the index of the hit's first
// character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

inline constexpr char16_t kHorizontalEllipsis = u'\u2026';

// Whether a tag of that number is hidden: 0 and 1024 by bit 0 of kind_flags,
// 2062/2063 by bit 1, 2064/2065 by bit 2, 2066/2067 by bit 3, 2068/2069 by
// bit 4; any other number by bit 0 of default_flags.
bool TagKindHidden(int32_t tag_number, uint8_t kind_flags, uint8_t default_flags);

// Characters 1 become blanks, 25 "<" and 24 ">".
void ReplaceStoredTagBrackets(std::u16string& s);

// Cuts s so that no more than chars_to_end - 1 characters follow the
// midpoint's: chars_to_end is the count of characters from the hit (its
// first character included) to the end of its file.
void CutAtFileEnd(std::u16string& s, int32_t midpoint, int64_t chars_to_end);

// The hit (hit_length characters at hit_start) and the character before it
// become blanks; when fattest is longer than the hit, the difference is
// inserted as blanks before the hit, so every hit takes the width of the
// widest one. Returns the blanks inserted (0 when none or the hit lies
// outside s).
int32_t BlankHitToFattest(std::u16string& s, int32_t hit_start, int32_t hit_length, int32_t fattest);

// Cuts s to the sentence holding the midpoint: text before the sentence
// becomes blanks, text after it is cut off. With a sentence-end string (and
// standard ends not asked for) that string ends sentences; otherwise "!",
// "." and "?" not followed by a digit do, when the first letter after them
// is a capital (skipping what is not a letter; a character of a shown tag,
// marked in shown_tag, ends the look). Returns whether both ends were found.
bool CutToWholeSentences(std::u16string& s, int32_t midpoint, std::u16string_view sentence_end,
                         bool standard_ends, const std::vector<bool>& shown_tag = {});

// The last tag_on starting after index 0 and before the midpoint and the
// first tag_off from there: when both exist, every non-blank character
// before the first and after the end of the second becomes an ellipsis.
void EllipsisOutsideTagPair(std::u16string& s, int32_t midpoint, std::u16string_view tag_on,
                            std::u16string_view tag_off);

// width characters of s centred on the search word (sw_start, sw_length):
// from its centre c, the width characters from c - width / 2; blanks fill
// in front when the line holds fewer characters before c.
std::u16string CentreOnSearchWord(std::u16string_view s, int32_t width, int32_t sw_start, int32_t sw_length);

}  // namespace qs
