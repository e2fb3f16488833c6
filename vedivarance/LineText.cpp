#include "vedivarance/LineText.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "platform/cpu_features.h"
#include "vedivarance/LineMemory.h"

namespace qs {

Tcollocates_stop_at MarkerBoundaryLevel(uint16_t kind) {
  switch (kind & 0x7FF) {
    case 15: return cs_sentence;
    case 17: return cs_paragraph;
    case 19: return cs_heading;
    case 21: return cs_section;
    default: return cs_none;
  }
}

// ---- word and boundary scans ----

// Defined here so that the sort-position scan inlines them.
namespace {

#if defined(__SSE2__)
// Lanes (two mask bits each) of the eight kinds from k that are word
// characters (IsWordKind).
inline uint32_t WordLanes8(const uint16_t* k) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
  const __m128i zero = _mm_setzero_si128();
  const __m128i untagged = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0x8800))), zero);
  const __m128i defined = _mm_cmpeq_epi16(v, _mm_set1_epi16(0x200));
  const __m128i alpha_or_digit =
      _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(0x104)), zero), _mm_set1_epi16(-1));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(untagged, _mm_or_si128(defined, alpha_or_digit))));
}
#endif

// The scans below pass runs of word characters eight at a time where the
// eight kinds lie inside [0, limit) (limit 0: one at a time); a word's end
// is then found by one mask instead of a branch a character.
inline int32_t WordSpanBackwardImpl(const uint16_t* kinds, int32_t& pos, int32_t& tag_characters, TLineScanState& st,
                                    int32_t limit = 0) {
  st.tag_met = 0;
  st.second_tag = false;
  tag_characters = 0;
  int32_t count = 0;
  while (pos >= 0) {
#if defined(__SSE2__)
    if (pos >= 8 && pos < limit) {
      const uint32_t other = ~WordLanes8(kinds + pos - 7) & 0xFFFFu;
      if (other == 0) {
        pos -= 8;
        count += 8;
        continue;
      }
      // Word characters above the highest other lane.
      const int32_t n = 7 - (31 - __builtin_clz(other)) / 2;
      pos -= n;
      count += n;
    }
#endif
    const uint16_t k = kinds[pos];
    if (IsMarkerKind(k)) break;
    if (IsTagKind(k)) {
      const uint16_t tag = k & 0x7FF;
      if (st.tag_met == 0) {
        st.tag_met = tag;
      } else if (tag != st.tag_met) {
        st.second_tag = true;
        break;
      }
      ++tag_characters;
    } else if (IsWordKind(k)) {
      ++count;
    } else {
      break;
    }
    if (pos == 0) {
      pos = -1;
      break;
    }
    --pos;
  }
  return count;
}

inline int32_t WordSpanForwardImpl(const uint16_t* kinds, int32_t& pos, int32_t& tag_characters, TLineScanState& st,
                                   int32_t limit = 0) {
  tag_characters = 0;
  int32_t count = 0;
  for (;;) {
#if defined(__SSE2__)
    if (pos >= 0 && pos + 8 <= limit) {
      const uint32_t other = ~WordLanes8(kinds + pos) & 0xFFFFu;
      if (other == 0) {
        pos += 8;
        count += 8;
        continue;
      }
      const int32_t n = static_cast<int32_t>(__builtin_ctz(other) / 2);
      pos += n;
      count += n;
    }
#endif
    const uint16_t k = kinds[pos];
    if (k == 0 || IsMarkerKind(k)) break;
    if (IsTagKind(k)) {
      st.tag_met = k & 0x7FF;
      ++tag_characters;
    } else if (!IsWordKind(k)) {
      break;
    }
    ++count;
    ++pos;
  }
  return count;
}

inline Tcollocates_stop_at BoundaryLevelForwardImpl(const uint16_t* kinds, int32_t& pos, bool& at_end,
                                                    TLineScanState& st) {
  st.tag_met = 0;
  at_end = false;
  Tcollocates_stop_at level = cs_none;
  for (;;) {
    const uint16_t k = kinds[pos];
    if (k == 0) {
      at_end = true;
      break;
    }
    if (IsMarkerKind(k)) {
      level = std::max(level, MarkerBoundaryLevel(k));
    } else if (IsTagKind(k)) {
      st.tag_met = k & 0x7FF;
    } else if (IsWordKind(k)) {
      break;
    } else if (IsPunctuationKind(k)) {
      level = std::max(level, cs_punctuation);
    }
    ++pos;
  }
  return level;
}

inline Tcollocates_stop_at BoundaryLevelBackwardImpl(const uint16_t* kinds, int32_t& pos, bool& at_start,
                                                     TLineScanState& st) {
  at_start = false;
  Tcollocates_stop_at level = cs_none;
  if (pos < 0) {
    at_start = true;
    return level;
  }
  for (;;) {
    const uint16_t k = kinds[pos];
    if (IsMarkerKind(k)) {
      level = std::max(level, MarkerBoundaryLevel(k));
    } else if (IsTagKind(k)) {
      st.tag_met = k & 0x7FF;
    } else if (IsWordKind(k)) {
      break;
    } else if (IsPunctuationKind(k)) {
      level = std::max(level, cs_punctuation);
    }
    if (pos == 0) {
      at_start = true;
      break;
    }
    --pos;
  }
  return level;
}
}  // namespace

int32_t WordSpanBackward(const uint16_t* kinds, int32_t& pos, int32_t& tag_characters, TLineScanState& st) {
  return WordSpanBackwardImpl(kinds, pos, tag_characters, st);
}
int32_t WordSpanForward(const uint16_t* kinds, int32_t& pos, int32_t& tag_characters, TLineScanState& st) {
  return WordSpanForwardImpl(kinds, pos, tag_characters, st);
}
Tcollocates_stop_at BoundaryLevelForward(const uint16_t* kinds, int32_t& pos, bool& at_end, TLineScanState& st) {
  return BoundaryLevelForwardImpl(kinds, pos, at_end, st);
}
Tcollocates_stop_at BoundaryLevelBackward(const uint16_t* kinds, int32_t& pos, bool& at_start, TLineScanState& st) {
  return BoundaryLevelBackwardImpl(kinds, pos, at_start, st);
}

// ---- copying ----

int32_t CopyBufferSpan(const uint16_t* kinds_source, uint16_t* kinds_destination, const void* text_source,
                       void* text_destination, int32_t count, bool wide) {
  if (count <= 0) return 0;
  std::memcpy(kinds_destination, kinds_source, static_cast<size_t>(count) * sizeof(uint16_t));
  std::memcpy(text_destination, text_source, static_cast<size_t>(count) * (wide ? 2 : 1));
  return count;
}

namespace {
// The first index from i below count whose kind is value; count when none.
int32_t NextKindAt(const uint16_t* kinds, int32_t i, int32_t count, uint16_t value) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi16(static_cast<short>(value));
  for (; i + 8 <= count; i += 8) {
    const int m = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + i)), v));
    if (m != 0) return i + __builtin_ctz(static_cast<unsigned>(m)) / 2;
  }
#endif
  while (i < count && kinds[i] != value) ++i;
  return i;
}

template <class Ch>
void BlankRuns(int32_t hit, Ch* line, uint16_t* kinds, uint16_t kind_value, Ch fill, int32_t hit_length,
               int32_t count) {
  if (hit < 0 || hit > count) return;
  // The protected window: the hit, with a run of the kind touching it on the left.
  int32_t window_start = hit;
  while (window_start > 0 && kinds[window_start - 1] == kind_value) {
    --window_start;
    kinds[window_start] = kKindBlankedTagKept;
  }
  const int32_t window_end = std::min(count, hit + std::max(hit_length, 0));
  int32_t i = 0;
  while ((i = NextKindAt(kinds, i, count, kind_value)) < count) {
    const int32_t run_start = i;
    while (i < count && kinds[i] == kind_value) ++i;
    if (run_start >= window_start && run_start < window_end) {
      for (int32_t j = run_start; j < i; ++j) kinds[j] = kKindBlankedTagKept;
    } else {
      for (int32_t j = run_start; j < i && j != window_start; ++j) line[j] = fill;
    }
  }
}

// Runs of UTF-16 characters that compacting leaves as they are: no code
// below 0x20 and no space after a space (the one written before included).
// They are moved 8 at a time; the block that holds the first other
// character moves only up to it. Returns the characters moved.
constexpr int32_t kPlainBlock = 8;
template <class Ch>
int32_t CopyPlainBlocks(const Ch* source, Ch* destination, const uint16_t* kinds_source, uint16_t* kinds_destination,
                        int32_t src, int32_t out, int32_t end) {
#if defined(__SSE2__)
  const __m128i below_space = _mm_set1_epi16(0x1F);
  const __m128i space = _mm_set1_epi16(0x20);
  const __m128i zero = _mm_setzero_si128();
  int32_t moved = 0;
  while (src + moved + kPlainBlock <= end) {
    const Ch* from = source + src + moved;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    // Both loaded before stored: the destination may lie on the source, behind it.
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds_source + src + moved));
    const uint32_t control =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, below_space), zero)));
    const uint32_t spaces = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, space)));
    const bool space_before = out + moved > 0 && destination[out + moved - 1] == static_cast<Ch>(' ');
    const uint32_t stop = control | (((spaces << 2) | (space_before ? 3u : 0u)) & spaces);
    if (stop != 0) {
      // Two mask bits per character: the characters before the first stop
      // are kept, one by one (a whole store could overwrite source
      // characters not read yet when compacting in place).
      const int32_t first = static_cast<int32_t>(__builtin_ctz(stop) / 2);
      for (int32_t j = 0; j < first; ++j) {
        destination[out + moved + j] = from[j];
        kinds_destination[out + moved + j] = kinds_source[src + moved + j];
      }
      moved += first;
      break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + out + moved), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(kinds_destination + out + moved), k);
    moved += kPlainBlock;
  }
  return moved;
#else
  return 0;
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QS_LINE_COMPRESS 1
// Compacts blocks of 32 UTF-16 characters from src on, by the rules of the
// one-by-one loop in Compact, while a whole block lies before end and holds
// no code 0; returns the characters read and advances out by those written.
// The block's code-1 characters (dropped tag characters) go first; then a
// blank is dropped exactly when the character before it is one of those
// shown as a space (a blank, or any other code up to 0x20 but the tag
// symbols), or, for the block's first, when the last one written is a
// space. Each block's characters and kinds are loaded before anything is
// stored, and the stores end at most at the block's end: compacting in
// place is safe.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) int32_t CompactBlocks512(
    const char16_t* source, char16_t* destination, const uint16_t* kinds_source, uint16_t* kinds_destination,
    int32_t src, int32_t& out, int32_t end) {
  const __m512i space = _mm512_set1_epi16(' ');
  const __m512i one = _mm512_set1_epi16(1);
  const __m512i tag_on_symbol = _mm512_set1_epi16(kTagOnSymbol);
  const __m512i tag_off_symbol = _mm512_set1_epi16(kTagOffSymbol);
  const __m512i less_than = _mm512_set1_epi16('<');
  const __m512i greater_than = _mm512_set1_epi16('>');
  const __m512i first_kept_marker = _mm512_set1_epi16(static_cast<short>(kKindMarker + 1));
  const __m512i zero = _mm512_setzero_si512();
  bool space_before = out > 0 && destination[out - 1] == u' ';
  int32_t read = 0;
  while (src + read + 32 <= end) {
    __m512i v = _mm512_loadu_si512(source + src + read);
    __m512i k = _mm512_loadu_si512(kinds_source + src + read);
    __mmask32 low = _mm512_cmple_epu16_mask(v, space);
    if (low == 0) {
      _mm512_storeu_si512(destination + out, v);
      _mm512_storeu_si512(kinds_destination + out, k);
      out += 32;
      read += 32;
      space_before = false;
      continue;
    }
    if (_mm512_mask_cmpeq_epi16_mask(low, v, zero) != 0) break;
    // The block's characters but those dropped, in its first `left` lanes.
    uint32_t lanes = ~0u;
    const __mmask32 dropped = _mm512_mask_cmpeq_epi16_mask(low, v, one);
    if (dropped != 0) {
      const __mmask32 taken = static_cast<__mmask32>(~static_cast<uint32_t>(dropped));
      const int left = __builtin_popcount(static_cast<uint32_t>(taken));
      v = _mm512_maskz_compress_epi16(taken, v);
      k = _mm512_maskz_compress_epi16(taken, k);
      lanes = left == 0 ? 0u : ~0u >> (32 - left);
      low = _mm512_mask_cmple_epu16_mask(static_cast<__mmask32>(lanes), v, space);
    }
    const __mmask32 tag_on = _mm512_mask_cmpeq_epi16_mask(low, v, tag_on_symbol);
    const __mmask32 tag_off = _mm512_mask_cmpeq_epi16_mask(low, v, tag_off_symbol);
    const __mmask32 spaces = low & ~(tag_on | tag_off);
    // Markers above the first are always shown; other blanks only after a non-space.
    const __mmask32 blanks = spaces & ~_mm512_mask_cmpge_epu16_mask(spaces, k, first_kept_marker);
    const uint32_t after_space = (static_cast<uint32_t>(spaces) << 1) | (space_before ? 1u : 0u);
    const __mmask32 keep = static_cast<__mmask32>(lanes & ~(static_cast<uint32_t>(blanks) & after_space));
    __m512i shown = _mm512_mask_mov_epi16(v, spaces, space);
    shown = _mm512_mask_mov_epi16(shown, tag_on, less_than);
    shown = _mm512_mask_mov_epi16(shown, tag_off, greater_than);
    _mm512_storeu_si512(destination + out, _mm512_maskz_compress_epi16(keep, shown));
    _mm512_storeu_si512(kinds_destination + out, _mm512_maskz_compress_epi16(keep, k));
    out += __builtin_popcount(static_cast<uint32_t>(keep));
    read += 32;
    // The last character taken (lane 31 - clz) tells whether a space was written last.
    if (lanes != 0) space_before = ((static_cast<uint32_t>(spaces) >> (31 - __builtin_clz(lanes))) & 1u) != 0;
  }
  return read;
}
#endif

template <class Ch>
int32_t Compact(int32_t hit_start, int32_t hit_end, const Ch* source, Ch* destination, int32_t& blanks,
                const uint16_t* kinds_source, int32_t kinds_limit, uint16_t* kinds_destination, int32_t count,
                bool wide, int32_t& output_length) {
  using U = std::make_unsigned_t<Ch>;
  int32_t out = 0;
  int32_t hit_position = -1;
  int32_t src = 0;
  bool ended_by_zero = false;
  const int32_t n = std::min(count, kinds_limit);
#if defined(QS_LINE_COMPRESS)
  const bool wide_blocks = sizeof(Ch) == 2 && rt::HasWideWordCompress();
#endif
  // Three segments (before, inside and after the hit) so that the common
  // case, a visible character outside the hit, takes one test.
  const int32_t bounds[3] = {std::clamp(hit_start, 0, n), std::clamp(std::max(hit_end, hit_start), 0, n), n};
  for (int segment = 0; segment < 3 && !ended_by_zero; ++segment) {
    const bool in_hit = segment == 1;
    if (segment == 1 && src == hit_start) hit_position = out;
    int32_t scalar_until = src;  // characters left to the one-by-one loop
    for (; src < bounds[segment]; ++src) {
      if constexpr (sizeof(Ch) == 2) {
        if (!in_hit && src >= scalar_until) {
#if defined(QS_LINE_COMPRESS)
          if (wide_blocks) {
            src += CompactBlocks512(source, destination, kinds_source, kinds_destination, src, out,
                                    bounds[segment]);
            if (src >= bounds[segment]) break;
          }
#endif
          const int32_t done = CopyPlainBlocks(source, destination, kinds_source, kinds_destination, src, out,
                                               bounds[segment]);
          if (done > 0) {
            src += done;
            out += done;
            if (src >= bounds[segment]) break;
          }
          // The character that stopped it (or the segment's last few) one by one.
          scalar_until = src + 1;
        }
      }
      const uint16_t k = kinds_source[src];
      const uint32_t c = static_cast<U>(source[src]);
      if (in_hit && IsBlankLikeKind(k)) ++blanks;
      if (c > 0x20) {
        destination[out] = source[src];
        kinds_destination[out] = k;
        ++out;
        continue;
      }
      if (c == 0) {
        ended_by_zero = true;
        break;
      }
      if (c == kDroppedCharacter) continue;
      Ch kept;
      if (c == kTagOnSymbol) {
        kept = static_cast<Ch>('<');
      } else if (c == kTagOffSymbol) {
        kept = static_cast<Ch>('>');
      } else if (IsMarkerKind(k) && k > kKindMarker) {
        kept = static_cast<Ch>(' ');
      } else {
        if (out > 0 && destination[out - 1] == static_cast<Ch>(' ')) continue;
        kept = static_cast<Ch>(' ');
      }
      destination[out] = kept;
      kinds_destination[out] = k;
      ++out;
    }
  }
  if (hit_position < 0) hit_position = std::min(out, std::max(hit_start, 0));
  output_length = out;
  // The kinds of the line end with the characters written.
  for (int32_t i = out; i < kinds_limit; ++i) kinds_destination[i] = 0;
  if (!wide) {
    // An 8-bit line keeps its length (spaces up to where the copying
    // stopped), unless a zero ended it.
    int32_t end = out;
    if (!ended_by_zero)
      for (; end < src; ++end) destination[end] = static_cast<Ch>(' ');
    destination[end] = 0;
  } else {
    destination[out] = static_cast<Ch>(' ');
    destination[out + 1] = static_cast<Ch>(' ');
    destination[out + 2] = 0;
  }
  return hit_position;
}
}  // namespace

void BlankKindRunsOutsideWindow(int32_t hit, void* line, uint16_t* kinds, uint16_t kind_value, char16_t fill,
                                int32_t hit_length, int32_t count, bool wide) {
  if (!line || !kinds || count <= 0) return;
  if (wide)
    BlankRuns<char16_t>(hit, static_cast<char16_t*>(line), kinds, kind_value, fill, hit_length, count);
  else
    BlankRuns<char>(hit, static_cast<char*>(line), kinds, kind_value, static_cast<char>(fill), hit_length, count);
}

int32_t CopyContextCharacters(int32_t hit_start, int32_t hit_end, const void* source, void* destination,
                              int32_t& blanks, const uint16_t* kinds_source, int32_t kinds_limit,
                              uint16_t* kinds_destination, int32_t count, bool wide, int32_t& output_length) {
  output_length = 0;
  if (!source || !destination || !kinds_source || !kinds_destination || count < 0) return 0;
  if (wide)
    return Compact<char16_t>(hit_start, hit_end, static_cast<const char16_t*>(source),
                             static_cast<char16_t*>(destination), blanks, kinds_source, kinds_limit,
                             kinds_destination, count, wide, output_length);
  return Compact<char>(hit_start, hit_end, static_cast<const char*>(source), static_cast<char*>(destination),
                       blanks, kinds_source, kinds_limit, kinds_destination, count, wide, output_length);
}

// ---- marked blocks ----

namespace {
// Any kind of k[0..n) with a bit of `bits`.
bool AnyWithBits(const uint16_t* k, int64_t n, uint16_t bits) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i b = _mm_set1_epi16(static_cast<short>(bits));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 32 <= n; i += 32) {
    // Four vectors at a time: most text has none.
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i + 8));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i + 16));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i + 24));
    const __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3)), b);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xFFFF) return true;
  }
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k + i)), b);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0xFFFF) return true;
  }
#endif
  for (; i < n; ++i)
    if (k[i] & bits) return true;
  return false;
}
}  // namespace

void TMarkedBlocks::Reset(const uint16_t* kinds, int64_t count) {
  kinds_ = kinds;
  count_ = kinds ? std::max<int64_t>(count, 0) : 0;
  bits_.assign(static_cast<size_t>((count_ + kPartKinds - 1) / kPartKinds), 0);
}

void TMarkedBlocks::Mark(int64_t from, int64_t to) {
  from = std::clamp<int64_t>(from, 0, count_);
  to = std::clamp<int64_t>(to, from, count_);
  for (int64_t b = from / kBlock; b * kBlock < to; ++b) {
    const int64_t at = b * kBlock;
    if (AnyWithBits(kinds_ + at, std::min(kBlock, count_ - at), kKindMarkedBits))
      bits_[static_cast<size_t>(b / 64)] |= uint64_t{1} << (b % 64);
  }
}

bool TMarkedBlocks::AnyIn(int64_t from, int64_t to) const {
  from = std::max<int64_t>(from, 0);
  to = std::min(to, count_);
  while (from < to) {
    const int64_t b = from / kBlock;
    const uint64_t later = bits_[static_cast<size_t>(b / 64)] >> (b % 64);
    if (later == 0) {
      // No block marked up to the end of this word of bits.
      from = (b / 64 + 1) * 64 * kBlock;
      continue;
    }
    const int64_t next = b + __builtin_ctzll(later);
    const int64_t block_from = std::max(from, next * kBlock);
    if (block_from >= to) return false;
    const int64_t block_to = std::min((next + 1) * kBlock, to);
    // A block wholly inside the window is answered by its bit; one the
    // window cuts is looked through where they meet.
    if (block_from == next * kBlock && block_to == std::min((next + 1) * kBlock, count_)) return true;
    if (AnyWithBits(kinds_ + block_from, block_to - block_from, kKindMarkedBits)) return true;
    from = block_to;
  }
  return false;
}

// ---- the line of a hit ----

namespace {
#if defined(QS_LINE_COMPRESS)
__attribute__((target("avx512f,avx512bw"))) bool HasKind512(const uint16_t* k, int32_t n, uint16_t value) {
  const __m512i v = _mm512_set1_epi16(static_cast<short>(value));
  for (int32_t i = 0; i < n; i += 32) {
    const __mmask32 lanes = n - i >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1u << (n - i)) - 1);
    if (_mm512_mask_cmpeq_epi16_mask(lanes, _mm512_maskz_loadu_epi16(lanes, k + i), v) != 0) return true;
  }
  return false;
}
#endif

// True when a kind in [k, k + n) equals value.
bool HasKind(const uint16_t* k, int32_t n, uint16_t value) {
#if defined(QS_LINE_COMPRESS)
  if (rt::HasWideVectors()) return HasKind512(k, n, value);
#endif
  return NextKindAt(k, 0, n, value) < n;
}
}  // namespace

THolderWord LineWordFromBuilt(const void* built, int32_t length, bool wide, bool heap) {
  // The zero that ends the built line: after the two spaces (UTF-16), after
  // the padding (8-bit).
  if (wide) {
    const size_t units = static_cast<size_t>(length) + 2;
    char16_t* w = heap ? AllocWordW(units) : AllocLineWordW(units);
    std::memcpy(w, built, units * sizeof(char16_t));
    return THolderWord(w);
  }
  const char* b = static_cast<const char*>(built);
  const size_t units = std::strlen(b);
  // A line of its own even when empty (a zero ended the text at once).
  char* w = heap ? AllocWordA(std::max<size_t>(units, 1)) : AllocLineWordA(std::max<size_t>(units, 1));
  std::memcpy(w, b, units + 1);
  return THolderWord(w);
}

void LineWordsFromBuilt(const char16_t* built, size_t stride, const int32_t* lengths, size_t n, bool wide,
                        THolderWord* out, bool heap) {
  if (heap) {
    for (size_t k = 0; k < n; ++k)
      if (lengths[k] >= 0) out[k] = LineWordFromBuilt(built + k * stride, lengths[k], wide, true);
    return;
  }
  // Units of each word as LineWordFromBuilt takes them (the zero apart).
  std::vector<size_t> units(n, 0);
  std::vector<size_t> at;
  for (size_t k = 0; k < n; ++k) {
    if (lengths[k] < 0) continue;
    const char16_t* line = built + k * stride;
    units[at.size()] = wide ? static_cast<size_t>(lengths[k]) + 2
                            : std::max<size_t>(std::strlen(reinterpret_cast<const char*>(line)), 1);
    at.push_back(k);
  }
  std::vector<void*> words(at.size());
  AllocLineWords(units.data(), at.size(), wide ? 2 : 1, words.data());
  for (size_t i = 0; i < at.size(); ++i) {
    const size_t k = at[i];
    const char16_t* line = built + k * stride;
    if (wide) {
      std::memcpy(words[i], line, units[i] * sizeof(char16_t));
    } else {
      // An empty line is one zero unit long (its own word all the same).
      const size_t chars = std::strlen(reinterpret_cast<const char*>(line));
      std::memcpy(words[i], line, chars + 1);
    }
    out[k].reset(words[i]);
  }
}

namespace {
// BuildContextLine; with a buffer the line is left there (and a window
// without a character is refused).
bool BuildLineIn(const TContextLineParams& p, std::vector<uint16_t>& kinds, void* buffer, TContextLine& out) {
  out = TContextLine{};
  if (!p.text || !p.kinds || p.kinds_count < 1 || p.hit_index < 0) return false;
  int32_t n = EffectiveCharactersToSave(p.characters_to_save);
  if (n < 1) return true;
  const int32_t n_alloc = n;
  // The kinds array holds n + 2 elements; compacting writes every element
  // up to n, and the last stays 0.
  if (kinds.size() != static_cast<size_t>(n_alloc) + 2) kinds.assign(static_cast<size_t>(n_alloc) + 2, 0);
  kinds[static_cast<size_t>(n_alloc) + 1] = 0;

  int64_t h = n / 2;
  int64_t start = p.hit_index - h;
  if (start < 0) {
    out.cut[0] = static_cast<int32_t>(-start);
    h += start;
    start = 0;
  }
  // The window ends before the last element of the text's kinds.
  if (start + n >= p.kinds_count - 1) n = static_cast<int32_t>(std::max<int64_t>(0, p.kinds_count - 1 - start));
  if (n < 1) {
    if (buffer) return false;
    std::fill(kinds.begin(), kinds.end(), 0);
    if (p.wide)
      out.line.reset(AllocLineWordW(static_cast<size_t>(n_alloc) + 2));
    else
      out.line.reset(AllocLineWordA(static_cast<size_t>(n_alloc) + 2));
    if (p.wide)
      static_cast<char16_t*>(out.line.get())[0] = 0;
    else
      static_cast<char*>(out.line.get())[0] = 0;
    return true;
  }
  if (p.remark_tags) p.remark_tags(start, n);
  // Whether the window holds a marked kind, from the positions when known:
  // a window without one makes a line without one (the line's kinds are
  // its kinds, a kept tag 0x400 only where a tag 0x800 stood).
  bool marked = true;
  if (p.marked_blocks && !p.remark_tags) marked = p.marked_blocks->AnyIn(start, start + n);

  // The line is built in a buffer kept between lines (up to n characters,
  // two spaces and a zero), then copied once into a word of its own length.
  thread_local std::vector<char16_t> scratch;
  if (!buffer && scratch.size() < static_cast<size_t>(n_alloc) + 3) scratch.resize(static_cast<size_t>(n_alloc) + 3);
  void* const built = buffer ? buffer : scratch.data();

  const size_t unit = p.wide ? 2 : 1;
  const char* text = static_cast<const char*>(p.text) + static_cast<size_t>(start) * unit;
  const uint16_t* text_kinds = p.kinds + start;
  const int32_t hit = static_cast<int32_t>(h);
  // Ignored tags are blanked in a copy of the window, which is then
  // compacted in place; a window without them is compacted straight away.
  if (p.ignore_tags && marked && HasKind(text_kinds, n, kKindTag)) {
    CopyBufferSpan(text_kinds, kinds.data(), text, built, n, p.wide);
    BlankKindRunsOutsideWindow(hit, built, kinds.data(), kKindTag, kDroppedCharacter, p.hit_length, n, p.wide);
    text = static_cast<const char*>(built);
    text_kinds = kinds.data();
  }
  int32_t blanks = 0;
  int32_t length = 0;
  const int32_t hit_end = static_cast<int32_t>(std::min<int64_t>(int64_t{hit} + std::max(p.hit_length, 0), n));
  out.cut[1] = CopyContextCharacters(hit, hit_end, text, built, blanks, text_kinds, n_alloc + 1, kinds.data(), n,
                                     p.wide, length);
  if (!buffer) out.line = LineWordFromBuilt(built, length, p.wide, p.heap_words);
  out.length = length;
  out.unmarked = !marked;
  out.blanks = static_cast<int16_t>(std::clamp(blanks - p.spaces_in_search_word, -32768, 32767));
  out.midpoint = static_cast<int16_t>(out.cut[1]);
  return true;
}
}  // namespace

bool BuildContextLine(const TContextLineParams& p, std::vector<uint16_t>& kinds, TContextLine& out) {
  return BuildLineIn(p, kinds, nullptr, out);
}

bool BuildContextLineInto(const TContextLineParams& p, std::vector<uint16_t>& kinds, void* buffer,
                          TContextLine& out) {
  return buffer && BuildLineIn(p, kinds, buffer, out);
}

// ---- sort positions ----

TSortPositionBounds SortPositionBounds(TSpanPositions context, TSpanPositions exclusion, TSpanPositions collocates) {
  TSortPositionBounds b;
  b.lo = std::min({int32_t{context.left}, 45, int32_t{exclusion.left}, int32_t{collocates.left}});
  b.hi = std::max({int32_t{context.right}, 55, int32_t{exclusion.right}, int32_t{collocates.right}});
  b.lo = std::clamp(b.lo, 0, 45);
  b.hi = std::clamp(b.hi, 55, kSpanPositions - 1);
  return b;
}

namespace {
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
uint8_t TagByte(uint16_t tag) { return static_cast<uint8_t>(std::min<uint16_t>(tag, 255)); }
}  // namespace

namespace {
// Sets n records to v, one 8-byte store each (each store's last two bytes
// land on the next record, which its own store then writes).
void FillSortInfo(TSortInfoRec* p, int32_t n, const TSortInfoRec& v) {
  if (n <= 0) return;
  constexpr size_t kRec = sizeof(TSortInfoRec);
  static_assert(kRec == 6);
  // The record's bytes (little-endian), made from its fields in registers.
  const uint64_t r = uint64_t{static_cast<uint16_t>(v.start_position)} |
                     uint64_t{static_cast<uint16_t>(v.coll_length)} << 16 | uint64_t{static_cast<uint8_t>(v.barrier)} << 32 |
                     uint64_t{v.Tag_number_1Based} << 40;
  auto* d = reinterpret_cast<unsigned char*>(p);
  const size_t bytes = static_cast<size_t>(n) * kRec;
  size_t i = 0;
#if defined(__SSE2__)
  // Eight records are 48 bytes: three 16-byte vectors made in registers
  // (bytes 0-7, 8-15 and 16-23 of the pattern repeat every 24 bytes).
  const uint64_t w0 = r | r << 48, w1 = r >> 16 | r << 32, w2 = r >> 32 | r << 16;
  const __m128i a = _mm_set_epi64x(static_cast<long long>(w1), static_cast<long long>(w0));
  const __m128i b = _mm_set_epi64x(static_cast<long long>(w0), static_cast<long long>(w2));
  const __m128i c = _mm_set_epi64x(static_cast<long long>(w2), static_cast<long long>(w1));
  for (; i + 48 <= bytes; i += 48) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
  }
#endif
  for (size_t k = i / kRec; k < static_cast<size_t>(n); ++k) std::memcpy(d + k * kRec, &r, kRec);
}
}  // namespace

void ComputeSortPositions(const uint16_t* kinds, int32_t hit_position, int32_t blanks, int32_t line_length,
                          int32_t hit_length, int32_t lo, int32_t hi, bool search_word_contains_a_tag,
                          TSortInfoRec* positions, TLineScanState& st) {
  const int32_t m = hit_position;
  lo = std::clamp(lo, 0, kSpanCentre);
  hi = std::clamp(hi, kSpanCentre + 1, kSpanPositions - 1);
  TSortInfoRec line_start{}, line_end{};
  line_start.start_position = Clamp16(-int64_t{m});
  line_end.start_position = Clamp16(int64_t{line_length} - m);
  FillSortInfo(positions, kSpanCentre + 1, line_start);
  FillSortInfo(positions + kSpanCentre + 1, kSpanPositions - kSpanCentre - 1, line_end);
  if (!kinds || m < 0 || m >= line_length || kinds[m] == 0) return;

  // Backward: the word that holds the hit, then the words before it.
  int32_t pos = m;
  Tcollocates_stop_at level = cs_none;
  int32_t word50_start = -1;
  for (int32_t p = kSpanCentre;;) {
    int32_t tags = 0;
    int32_t length = WordSpanBackwardImpl(kinds, pos, tags, st, line_length);
    if (st.second_tag) {
      const uint16_t first = st.tag_met;
      while (length > 0 && !(pos >= 0 && IsTagKind(kinds[pos]) && (kinds[pos] & 0x7FF) == first)) {
        ++pos;
        --length;
        if (tags > 0) --tags;
      }
    }
    positions[p].Tag_number_1Based = TagByte(st.tag_met);
    int64_t start = int64_t{pos} - m + 1 + tags;
    if (p == kSpanCentre && search_word_contains_a_tag && kinds[m] > kKindTag && kinds[m] < kKindMarkerBit)
      start -= tags;
    // The forward scan measures the hit's word from where it was stored to
    // start, so a tag run before it is not counted in its length.
    if (word50_start < 0) word50_start = static_cast<int32_t>(m + start);
    positions[p].start_position = Clamp16(start);
    positions[p].coll_length = Clamp16(length);
    positions[p].barrier = level;
    if (p <= lo) break;
    --p;
    bool at_start = false;
    level = BoundaryLevelBackwardImpl(kinds, pos, at_start, st);
    if (pos < 0 || at_start) break;
  }

  // Forward: the end of the hit's word, then the words after the whole hit.
  pos = m;
  level = cs_none;
  int64_t previous_start = word50_start >= 0 ? word50_start : m;
  const int64_t hit_end = int64_t{m} + hit_length - blanks;
  int32_t i = kSpanCentre + 1;
  auto close_previous = [&](int64_t word_end) {
    int64_t len = word_end - previous_start;
    if (i - 1 == kSpanCentre && len < 0) len = hit_length;
    positions[i - 1].coll_length = Clamp16(len);
    positions[i - 1].barrier = level;
  };
  while (i <= hi + 1) {
    int32_t tags = 0;
    WordSpanForwardImpl(kinds, pos, tags, st, line_length);
    const int32_t word_end = pos;
    if (kinds[pos] == 0) {
      if (pos > m) close_previous(word_end);
      break;
    }
    bool at_end = false;
    level = BoundaryLevelForwardImpl(kinds, pos, at_end, st);
    const uint16_t tag_noted = st.tag_met;
    if (at_end) {
      // The line ends after a boundary: the last word still gets its length.
      if (word_end > m) close_previous(word_end);
      break;
    }
    if (pos < hit_end) {
      ++pos;
      continue;
    }
    if (i <= hi) {
      positions[i].start_position = Clamp16(int64_t{pos} - m);
      positions[i].Tag_number_1Based = TagByte(tag_noted);
    }
    if (pos <= m) break;
    close_previous(word_end);
    previous_start = pos;
    ++i;
  }
}

void StoreSortPositions(const TSortInfoRec* positions, int32_t lo, int32_t hi, THitlinerEntryRec& rec) {
  lo = std::clamp(lo, 0, 45);
  hi = std::clamp(hi, 55, kSpanPositions - 1);
  for (int32_t p = 45; p <= 55; ++p) rec.base.fixed_sort_positions[p - 45] = positions[p];
  if (lo == 45 && hi == 55) return;
  THitlinerEntryRec::TRareParts& rare = rec.MutableRare();
  for (int32_t p = 44; p >= lo; --p) rare.other_left_collocs.Add(positions[p]);
  for (int32_t p = 56; p <= hi; ++p) rare.other_right_collocs.Add(positions[p]);
}

TLineWindow ContextSpanInLine(const TSortInfoRec* positions, int32_t hit_position, int32_t line_length,
                              Tcollocates_stop_at stop, int32_t& left, int32_t& right) {
  left = std::clamp(left, 0, kSpanPositions - 1);
  right = std::clamp(right, 0, kSpanPositions - 1);
  if (stop != 0 && left <= kSpanCentre) {
    for (int32_t p = kSpanCentre - 1; p >= left; --p)
      if (positions[p].barrier >= stop) {
        left = p + 1;
        break;
      }
  }
  if (stop != 0 && right >= kSpanCentre) {
    for (int32_t p = kSpanCentre; p <= right; ++p)
      if (positions[p].barrier >= stop) {
        right = p;
        break;
      }
  }
  TLineWindow w;
  const int32_t distance = std::abs(int32_t{positions[left].start_position});
  w.hit_distance = distance;
  w.start = std::clamp(hit_position - distance, 0, std::max(line_length, 0));
  w.end = std::clamp(hit_position + positions[right].start_position + positions[right].coll_length, w.start,
                     std::max(line_length, 0));
  return w;
}

}  // namespace qs
