// Text markers of the tag handler: the eight marker slots and the automatic
// end of sentence.
#include <algorithm>
#include <string_view>
#include <vector>

#include "reader/PartCuts.h"
#include "reader/TagHandler.h"
#include "reader/TagWildcards.h"
#include "reader/UnitScan.h"
#include "platform/char_kinds.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs {
namespace {

template <class C>
inline char16_t Unit(C c) {
  return static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(c));
}

template <class C>
std::basic_string_view<C> Form(const std::u16string& w, const std::string& a) {
  if constexpr (sizeof(C) == 2)
    return w;
  else
    return a;
}

bool IsSentenceEnder(char16_t c, bool unicode) {
  if (c == u'.' || c == u'!' || c == u'?') return true;
  if (!unicode) return false;
  switch (c) {
    case 0x0589: case 0x06D4: case 0x061F: case 0x1362: case 0x1367: case 0x1803:
    case 0x1809: case 0x203C: case 0x2047: case 0x2048: case 0x2049: case 0x203D:
    case 0x2E2E: case 0x3002: case 0xFE52: case 0xFE56: case 0xFE57: case 0xFF01:
    case 0xFF0E: case 0xFF1F: case 0xFF61:
      return true;
    default:
      return false;
  }
}

bool IsFullStop(char16_t c) {
  switch (c) {
    case u'.': case 0x0589: case 0x06D4: case 0x1362: case 0x1803: case 0x1809:
    case 0x3002: case 0xFE52: case 0xFF0E: case 0xFF61:
      return true;
    default:
      return false;
  }
}

template <class C>
bool IsNumberChar(C c) {
  if constexpr (sizeof(C) == 1)
    return c >= '0' && c <= '9';
  else
    return (rt::CharKindW(c) & rt::C1_DIGIT) != 0;
}

inline void MarkSpan(uint16_t* kinds, size_t from, size_t to_inclusive, int slot) {
  kinds[from] = static_cast<uint16_t>(kKindMarker + slot);
  for (size_t k = from + 1; k <= to_inclusive; ++k) kinds[k] = kKindMarker;
}

}  // namespace

template <class C>
void TTextTagHandler::Markers(const C* text, uint16_t* kinds, size_t count, int32_t span, size_t parts,
                              const TPartRunner& run) {
  ClearArrayOfTagsPresent();
  int32_t* counters = MarkerCounters();
  if (!text || !kinds || count == 0) return;
  using View = std::basic_string_view<C>;
  const View hay(text, count);
  for (int slot = kFirstMarkerSlot; slot <= kLastMarkerSlot; ++slot) {
    rt::MaybeYield();
    const TextMarkerTagrec& m = ArrayOfTextMarkers_[slot - kFirstMarkerSlot];
    int32_t& counter = counters[slot - kFirstMarkerSlot];
    if (m.auto_process) {
      if (slot == kSentenceEndSlot) counter = SentenceEnds(text, kinds, count, span, parts, run);
      continue;
    }
    if (m.tag_comparison_length <= 0) continue;
    if (rt::RuntimeLog().Keeping()) rt::AddToLogFile(sizeof(C) == 2 ? u"Unicode: " + m.tag : m.tag);
    const View tag = Form<C>(m.tag, m.tagA);
    if (m.tag_wildcard_pos == 0) {
      size_t pos = 0;
      while (pos < count) {
        const size_t occ = hay.find(tag, pos);
        if (occ == View::npos) break;
        ++counter;
        MarkSpan(kinds, occ, occ + tag.size() - 1, slot);
        pos = occ + tag.size();
      }
      continue;
    }
    const size_t lit_len = static_cast<size_t>(m.tag_comparison_length);
    if (lit_len > tag.size()) continue;
    const View literal = tag.substr(0, lit_len);
    const View ending = Form<C>(m.tag_end, m.tag_endA);
    const View wild = Form<C>(m.tag_wildcards, m.tag_wildcardsA);
    size_t pos = 0;
    while (pos < count) {
      const size_t occ = hay.find(literal, pos);
      if (occ == View::npos) break;
      const size_t after = occ + lit_len;
      size_t end_at = View::npos;
      if (!ending.empty()) {
        end_at = hay.find(ending, after);
        if (end_at == View::npos) break;
      }
      size_t k = after;
      bool ok = true;
      for (const C el : wild) {
        if (k >= count) {
          ok = false;
          break;
        }
        const char16_t code = Unit(el);
        if (code == kWildDigits) {
          if (!IsNumberChar(text[k])) {
            ok = false;
            break;
          }
          while (k < count && IsNumberChar(text[k])) ++k;
        } else if (code == kWildOneChar || code == kWildAny || code == kWildLetter) {
          ++k;
        } else if (text[k] == el) {
          ++k;
        } else {
          ok = false;
          break;
        }
      }
      if (!ok) {
        // A near miss: the markers after it are still looked for.
        pos = occ + 1;
        continue;
      }
      // Marked through the first character of the ending, or through the
      // wildcard match when the marker ends with a wildcard.
      size_t last = end_at != View::npos ? end_at : k - 1;
      if (last < occ) last = occ;
      ++counter;
      MarkSpan(kinds, occ, std::min(last, count - 1), slot);
      pos = last + 1;
    }
  }
}

void TTextTagHandler::CheckBufferForTextMarkerTags(const char16_t* text, uint16_t* kinds, size_t count,
                                                   int32_t span, size_t parts, const TPartRunner& run) {
  Markers(text, kinds, count, span, parts, run);
}

void TTextTagHandler::CheckBufferForTextMarkerTags(const char* text, uint16_t* kinds, size_t count,
                                                   int32_t span, size_t parts, const TPartRunner& run) {
  Markers(text, kinds, count, span, parts, run);
}

// A candidate ends a sentence when, passing over mark-up and characters that
// are not letters, the first letter found is not lower case, or the chunk
// ends first. Full stops before a digit never do.
//
// The chunk is scanned for the units that can matter (a "<", ".", "!", "?"
// and, in UTF-16, the units from U+0589 on, where the other enders lie), so
// that the letters between cost a vector compare. Candidates before the
// same letter all find that letter when they look ahead (what lies between
// is neither a letter nor, as the main walk found it, inside a tag), so the
// look-ahead is made once for them: a long run of full stops before a lower
// case letter costs no more than one.
template <class C>
TSentenceEndWalk<C>::TSentenceEndWalk(const C* text, uint16_t* kinds, size_t count, int32_t span)
    : text_(text),
      kinds_(kinds),
      count_(text && kinds ? count : 0),
      limit_(span > 0 ? static_cast<size_t>(span) : 0),
      // A tag's ">" counts within this many units of its "<" (at least the
      // next unit); the unit after that is read as text.
      tag_reach_(std::max<size_t>(limit_, 1)) {}

template <class C>
void TSentenceEndWalk<C>::To(size_t hi) {
  const C* const text = text_;
  uint16_t* const kinds = kinds_;
  const size_t count = count_;
  const bool unicode = sizeof(C) == 2;
  const char16_t first_other_ender = unicode ? 0x0589 : 0;
  hi = std::min(hi, count);
  size_t i = i_;
  while (i < hi) {
    i = FindAnyOf4<C>(text, i, hi, C('<'), C('.'), C('!'), C('?'), first_other_ender, kinds);
    if (i == kNoUnits) {
      i = hi;
      break;
    }
    const char16_t c = Unit(text[i]);
    if (c == u'<') {
      const size_t last = i + tag_reach_;
      const size_t gt = FindUnit(text, i + 1, std::min(count, last + 1), C('>'));
      i = gt != kNoUnits ? gt + 1 : last;
      continue;
    }
    if (!IsSentenceEnder(c, unicode) || i < no_end_before_ ||
        (IsFullStop(c) && i + 1 < count && (kinds[i + 1] & rt::C1_DIGIT))) {
      ++i;
      continue;
    }
    bool ends = false;
    bool la_tag = false;
    size_t la_start = 0;
    size_t letter = count;  // the letter the look-ahead stops at
    for (size_t j = i + 1;; ++j) {
      if (j >= count) {
        ends = true;
        break;
      }
      const char16_t cj = Unit(text[j]);
      if (la_tag) {
        if (cj == u'>') {
          la_tag = false;
          continue;
        }
        if (j - la_start < limit_) continue;
        la_tag = false;
      }
      if (cj == u'<') {
        la_tag = true;
        la_start = j;
        continue;
      }
      const uint16_t k = kinds[j];
      if (k == 0) {
        // The end of the chunk's text: what follows it up to a letter goes
        // with this end too.
        while (j < count && !(kinds[j] & rt::C1_ALPHA)) ++j;
        letter = j;
        ends = true;
        break;
      }
      if (!(k & rt::C1_ALPHA)) continue;
      letter = j;
      ends = !(k & rt::C1_LOWER);
      if (!ends) no_end_before_ = j;
      break;
    }
    if (!ends) {
      ++i;
      continue;
    }
    kinds[i] = kKindSentenceEnd;
    ++found_;
    // Everything up to and including the letter the look-ahead stopped at is
    // passed over: the enders and tags between belong to this one end (a
    // full stop after a closing tag, a tag's full stops), however mark-up
    // and enders stand around it.
    i = letter + 1;
  }
  i_ = i;
}

template class TSentenceEndWalk<char16_t>;
template class TSentenceEndWalk<char>;

namespace {

// Where a walk over the chunk may be cut into `parts`: positions c after a
// letter (of no ender) with no "<" in the tag reach before it. A walk from
// the start then reaches c exactly (a tag skip or the step past a sentence
// end stops at that letter at the latest), reads nothing from c on (its
// look-ahead stops at the letter too) and knows nothing of what follows, so
// a walk begun at c goes on as it would. The first cut is 0, the last the count.
template <class C>
std::vector<size_t> SentenceWalkCuts(const C* text, const uint16_t* kinds, size_t count, int32_t span,
                                     size_t parts, size_t least) {
  const size_t reach = std::max<size_t>(span > 0 ? static_cast<size_t>(span) : 0, 1);
  const bool unicode = sizeof(C) == 2;
  // From at least reach + 2 units on (least): the "<"s before look no further back.
  return PartCuts(count, parts, std::max(least, reach + 2), size_t{1} << 16, [&](size_t b, size_t last) {
    // The last "<" before the place looked at (none: reach + 1 back at most).
    size_t lt = kNoUnits;
    for (size_t k = b - reach - 1; k < b; ++k)
      if (Unit(text[k]) == u'<') lt = k;
    for (size_t c = b; c < last; ++c) {
      if (Unit(text[c - 1]) == u'<') lt = c - 1;
      if ((kinds[c - 1] & rt::C1_ALPHA) && !IsSentenceEnder(Unit(text[c - 1]), unicode) &&
          (lt == kNoUnits || lt + reach + 1 < c))
        return c;
    }
    return last;
  });
}

}  // namespace

template <class C>
int32_t TTextTagHandler::SentenceEnds(const C* text, uint16_t* kinds, size_t count, int32_t span, size_t parts,
                                      const TPartRunner& run, size_t least) {
  const std::vector<size_t> cuts = parts > 1 && run && text && kinds && count >= 2 * least
                                       ? SentenceWalkCuts(text, kinds, count, span, parts, least)
                                       : std::vector<size_t>{0, count};
  if (cuts.size() <= 2) {
    TSentenceEndWalk<C> walk(text, kinds, count, span);
    walk.To(count);
    return walk.Found();
  }
  std::vector<int32_t> found(cuts.size() - 1, 0);
  run(cuts.size() - 1, [&](size_t j) {
    TSentenceEndWalk<C> walk(text, kinds, count, span);
    walk.From(cuts[j]);
    walk.To(cuts[j + 1]);
    found[j] = walk.Found();
  });
  int32_t all = 0;
  for (int32_t n : found) all += n;
  return all;
}

template int32_t TTextTagHandler::SentenceEnds<char16_t>(const char16_t*, uint16_t*, size_t, int32_t, size_t,
                                                         const TPartRunner&, size_t);
template int32_t TTextTagHandler::SentenceEnds<char>(const char*, uint16_t*, size_t, int32_t, size_t,
                                                     const TPartRunner&, size_t);

int32_t TTextTagHandler::AutoMarkSentenceEnds(const char16_t* text, uint16_t* kinds, size_t count,
                                              int32_t span) {
  return SentenceEnds(text, kinds, count, span);
}

int32_t TTextTagHandler::AutoMarkSentenceEnds(const char* text, uint16_t* kinds, size_t count,
                                              int32_t span) {
  return SentenceEnds(text, kinds, count, span);
}

}  // namespace qs
