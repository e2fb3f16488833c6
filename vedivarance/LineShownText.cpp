/*
 * Reshapes a line's text for display through free functions that share no state: the string is
 * edited in place or a new one is built, and the caller picks the steps and their order. Text in
 * front of the hit is blanked rather than erased, so indexes into the line stay good, while text
 * behind it is cut off. Widening the hit is the exception: it inserts blanks and returns their
 * count, by which indexes from the hit onward have moved.
 */
#include "vedivarance/LineShownText.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qs {

namespace {
bool IsLetter(char16_t c) { return u_isalpha(c) != 0; }
// Also true for letters without case, so in scripts that have none any letter after an end mark
// starts a sentence.
bool IsCapital(char16_t c) { return u_toupper(c) == static_cast<UChar32>(c); }
bool IsDigit(char16_t c) { return u_isdigit(c) != 0; }
bool IsStandardEnd(char16_t c) { return c == u'.' || c == u'!' || c == u'?'; }
}  // namespace

bool TagKindHidden(int32_t tag_number, uint8_t kind_flags, uint8_t default_flags) {
  int bit = -1;
  switch (tag_number) {
    case 0: case 1024: bit = 0; break;
    case 2062: case 2063: bit = 1; break;
    case 2064: case 2065: bit = 2; break;
    case 2066: case 2067: bit = 3; break;
    case 2068: case 2069: bit = 4; break;
    default: return (default_flags & 1u) != 0;
  }
  return (kind_flags >> bit & 1u) != 0;
}

// Swaps one character for one, so the midpoint and other indexes into s still hold afterwards.
void ReplaceStoredTagBrackets(std::u16string& s) {
  for (char16_t& c : s) {
    if (c == 1) c = u' ';
    else if (c == 25) c = u'<';
    else if (c == 24) c = u'>';
  }
}

// With midpoint 10 and chars_to_end 5, a line of 40 characters keeps its first 15. A count of zero
// or less still keeps the hit's first character.
void CutAtFileEnd(std::u16string& s, int32_t midpoint, int64_t chars_to_end) {
  if (midpoint < 0) return;
  // The hit's character and the chars_to_end - 1 after it are the file's last ones.
  // chars_to_end comes from a file and may be any value: compared, not added.
  const int64_t after = std::max<int64_t>(chars_to_end, 1);
  const int64_t size = static_cast<int64_t>(s.size());
  if (midpoint < size && after < size - midpoint) s.resize(static_cast<size_t>(midpoint + after));
}

int32_t BlankHitToFattest(std::u16string& s, int32_t hit_start, int32_t hit_length, int32_t fattest) {
  if (hit_start < 0 || hit_length < 0) return 0;
  // The blank before the hit, then the hit; both kept inside s.
  const size_t from = static_cast<size_t>(std::min<int64_t>(std::max(hit_start - 1, 0), s.size()));
  const size_t to = static_cast<size_t>(std::min<int64_t>(int64_t{hit_start} + hit_length, s.size()));
  for (size_t i = from; i < to; ++i) s[i] = u' ';
  // With hit_start 10, hit_length 3 and fattest 7, characters 9 to 12 are blanked and 4 blanks go
  // in at 10, so the text after the hit moves from 13 to 17.
  const int32_t d = fattest - hit_length;
  if (d <= 0 || static_cast<size_t>(hit_start) > s.size()) return 0;
  s.insert(static_cast<size_t>(hit_start), static_cast<size_t>(d), u' ');
  return d;
}

// Either end is applied as soon as it is found, so s may have changed even when the result is
// false. In "Yes. He ran. Then" with midpoint 8, the first four characters become blanks and the
// line is cut at 13, before "Then".
bool CutToWholeSentences(std::u16string& s, int32_t midpoint, std::u16string_view sentence_end,
                         bool standard_ends, const std::vector<bool>& shown_tag) {
  const int64_t n = static_cast<int64_t>(s.size());
  const int64_t mid = std::clamp<int64_t>(midpoint, 0, n);
  bool left = false, right = false;
  if (!sentence_end.empty() && !standard_ends) {
    // Leftwards: the first place before the midpoint where the string starts.
    for (int64_t i = std::min(mid, n - 1); i >= 0 && !left; --i) {
      if (s.compare(static_cast<size_t>(i), sentence_end.size(), sentence_end) != 0) continue;
      if (i + static_cast<int64_t>(sentence_end.size()) > mid) continue;  // it must end before the hit
      std::fill(s.begin(), s.begin() + i + static_cast<int64_t>(sentence_end.size()), u' ');
      left = true;
    }
    // An end string starting right at the midpoint counts here, and it stays in the shown text.
    const size_t at = s.find(sentence_end, static_cast<size_t>(mid));
    if (at != std::u16string::npos) {
      s.resize(at + sentence_end.size());
      right = true;
    }
    return left && right;
  }
  auto is_tag = [&](int64_t i) { return i >= 0 && static_cast<size_t>(i) < shown_tag.size() && shown_tag[static_cast<size_t>(i)]; };
  // The index of the capital that starts the next sentence after an end at i; -1 when none.
  auto next_capital = [&](int64_t i) -> int64_t {
    if (!IsStandardEnd(s[static_cast<size_t>(i)])) return -1;
    // Keeps the point in a number such as 3.5 from ending a sentence.
    if (i + 1 < n && IsDigit(s[static_cast<size_t>(i + 1)])) return -1;
    for (int64_t j = i + 1; j < n; ++j) {
      if (is_tag(j)) return -1;
      const char16_t c = s[static_cast<size_t>(j)];
      if (IsLetter(c)) return IsCapital(c) ? j : -1;
    }
    return -1;
  };
  // The look for a capital may run past the midpoint, so an end mark just before a capitalised hit
  // is found.
  for (int64_t i = mid - 1; i >= 0; --i) {
    if (next_capital(i) < 0) continue;
    std::fill(s.begin(), s.begin() + i + 1, u' ');
    left = true;
    break;
  }
  for (int64_t i = mid; i < n; ++i) {
    const int64_t capital = next_capital(i);
    if (capital < 0) continue;
    s.resize(static_cast<size_t>(capital));
    right = true;
    break;
  }
  return left && right;
}

void EllipsisOutsideTagPair(std::u16string& s, int32_t midpoint, std::u16string_view tag_on,
                            std::u16string_view tag_off) {
  if (tag_on.empty() || tag_off.empty() || midpoint <= 1) return;
  size_t on = std::u16string::npos;
  // Later matches overwrite earlier ones, which leaves the opening tag nearest the midpoint.
  for (size_t i = 1; i < static_cast<size_t>(midpoint) && i < s.size(); ++i)
    if (s.compare(i, tag_on.size(), tag_on) == 0) on = i;
  if (on == std::u16string::npos) return;
  const size_t off = s.find(tag_off, on + tag_on.size());
  if (off == std::u16string::npos) return;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i >= on && i < off + tag_off.size()) continue;
    if (s[i] != u' ') s[i] = kHorizontalEllipsis;
  }
}

std::u16string CentreOnSearchWord(std::u16string_view s, int32_t width, int32_t sw_start, int32_t sw_length) {
  if (width <= 0) return {};
  const int64_t c = int64_t{std::max(sw_start, 0)} + std::max(sw_length, 0) / 2;
  const int64_t half = width / 2;
  // With width 80, a word of 6 at 100 has its centre at 103 and the text is taken from 63. At 30
  // the centre is 33, so 7 blanks and 73 characters are given. The result is shorter than width
  // when the line runs out on the right.
  if (half <= c) {
    const size_t from = static_cast<size_t>(std::min<int64_t>(c - half, s.size()));
    return std::u16string(s.substr(from, static_cast<size_t>(width)));
  }
  const size_t pad = static_cast<size_t>(half - c);
  std::u16string out(pad, u' ');
  out.append(s.substr(0, static_cast<size_t>(width) - pad));
  return out;
}

}  // namespace qs
