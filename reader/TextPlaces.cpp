/*
 * Places are a base count plus shifts. SetUtf8 walks the text once and keeps, per block of 64
 * units, the bytes before it and two bit masks, so that a later lookup needs one block and two bit
 * counts. Shifts live in two parallel arrays, rising units and running byte sums. Add is the only
 * routine that extends them; Append and Compacted go through it, so its order and merging hold for
 * them too.
 */
#include "reader/TextPlaces.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qs {

namespace {

// The two bit masks of 16 units: bit k of *more for a unit of two UTF-8
// bytes or more, of *most for one of three (as Utf8UnitBytes counts).
inline void Masks16(const char16_t* t, uint32_t* more, uint32_t* most) {
#if defined(__SSE2__)
  // SSE2 has no unsigned 16-bit compare, so the ranges are tested by masking and equality: no bit
  // of 0xFF80 means below 0x80, none of 0xF800 below 0x800, and 0xD800 left after the second mask
  // means a surrogate half.
  const __m128i m_ff80 = _mm_set1_epi16(static_cast<short>(0xFF80)),
                m_f800 = _mm_set1_epi16(static_cast<short>(0xF800)), d800 = _mm_set1_epi16(static_cast<short>(0xD800)),
                fffd = _mm_set1_epi16(static_cast<short>(0xFFFD)), zero = _mm_setzero_si128(),
                ones = _mm_set1_epi16(-1);
  // Each lane ends as all ones or all zeros; the signed pack keeps that in bytes, which gives one
  // mask bit per unit, the first eight units in the low bits.
  __m128i m[2], s[2];
  for (int h = 0; h < 2; ++h) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 8 * h));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, m_ff80), zero);
    const __m128i replacement = _mm_cmpeq_epi16(v, fffd);
    const __m128i high = _mm_and_si128(v, m_f800);
    const __m128i two_at_most =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(high, zero), _mm_cmpeq_epi16(high, d800)), replacement);
    m[h] = _mm_andnot_si128(_mm_or_si128(ascii, replacement), ones);
    s[h] = _mm_xor_si128(two_at_most, ones);
  }
  *more = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(m[0], m[1])));
  *most = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(s[0], s[1])));
#else
  uint32_t a = 0, b = 0;
  for (int k = 0; k < 16; ++k) {
    const uint32_t n = Utf8UnitBytes(t[k]);
    a |= static_cast<uint32_t>(n >= 2) << k;
    b |= static_cast<uint32_t>(n >= 3) << k;
  }
  *more = a;
  *most = b;
#endif
}

}  // namespace

void TPlaceShifts::Add(int32_t from, int64_t bytes) {
  // A shift of nothing is not stored, so Empty() stays true and lookups skip the search.
  if (bytes == 0) return;
  if (!from_.empty() && from_.back() >= from) {
    // At the last shift's unit (never before it: shifts come in order).
    sum_.back() += bytes;
    return;
  }
  from_.push_back(from);
  // Running sums: after Add(5, 2) and Add(9, -1) the sums are 2 and 1.
  sum_.push_back((sum_.empty() ? 0 : sum_.back()) + bytes);
}

void TPlaceShifts::Append(const TPlaceShifts& part, int32_t offset) {
  int64_t before = 0;
  for (size_t k = 0; k < part.from_.size(); ++k) {
    // The part holds running sums, so the difference to the one before gives back each shift's own
    // bytes.
    Add(part.from_[k] + offset, part.sum_[k] - before);
    before = part.sum_[k];
  }
}

int64_t TPlaceShifts::At(int32_t unit) const {
  // The first shift past the unit is found, so one that starts exactly at the unit still counts.
  // With shifts at 5 and 9, At(8) takes the first sum and At(4) is 0.
  const auto k = static_cast<size_t>(std::upper_bound(from_.begin(), from_.end(), unit) - from_.begin());
  return k == 0 ? 0 : sum_[k - 1];
}

// Merges two ordered lists that count differently: shifts in units before the compaction, edits in
// units after it. Adding removed_before to an edit's `from` makes them comparable. With one edit
// {from 5, removed 3}, a shift at 4 stays, one at 6 moves to 5, and one at 8 also lands on 5.
void TPlaceShifts::Compacted(const std::vector<TUnitEdit>& edits) {
  if (edits.empty()) return;
  TPlaceShifts out;
  size_t e = 0;
  int64_t removed_before = 0;  // units the edits before edit e took out
  int64_t sum_before = 0;
  for (size_t k = 0; k < from_.size(); ++k) {
    const int64_t at = from_[k];
    const int64_t bytes = sum_[k] - sum_before;
    sum_before = sum_[k];
    // Edits whose units taken out all lie before this shift's unit come first.
    while (e < edits.size() && edits[e].from + removed_before + edits[e].removed <= at) {
      out.Add(edits[e].from, edits[e].bytes);
      removed_before += edits[e].removed;
      ++e;
    }
    // A shift of a unit that was taken out moves to the unit after the edit.
    const bool taken_out = e < edits.size() && edits[e].from + removed_before <= at;
    out.Add(taken_out ? edits[e].from : static_cast<int32_t>(at - removed_before), bytes);
  }
  // Edits behind the last shift still bring their own bytes.
  for (; e < edits.size(); ++e) out.Add(edits[e].from, edits[e].bytes);
  *this = std::move(out);
}

void TTextPlaces::SetUtf8(int64_t chunk_at, const char16_t* text, int32_t units) {
  shifts_.Clear();
  at_ = chunk_at;
  unit_bytes_ = 1;
  utf8_ = true;
  units_ = units > 0 && text != nullptr ? units : 0;
  const size_t n_blocks = (static_cast<size_t>(units_) + 63) / 64;
  blocks_.resize(n_blocks);
  more_.resize(n_blocks);
  most_.resize(n_blocks);
  int64_t bytes = 0;
  // Only full groups of 16 go to Masks16, which reads 16 units at once and would run past the end
  // otherwise. Of 100 units, 96 go that way and 4 through the loop below.
  const int32_t whole = units_ & ~15;
  for (size_t b = 0; b < n_blocks; ++b) {
    uint64_t more = 0, most = 0;
    const int32_t from = static_cast<int32_t>(b * 64);
    for (int32_t k = 0; k < 64; k += 16) {
      const int32_t at = from + k;
      if (at >= units_) break;
      uint32_t m = 0, s = 0;
      if (at < whole) {
        Masks16(text + at, &m, &s);
      } else {
        for (int32_t j = at; j < units_; ++j) {
          const uint32_t len = Utf8UnitBytes(text[j]);
          m |= static_cast<uint32_t>(len >= 2) << (j - at);
          s |= static_cast<uint32_t>(len >= 3) << (j - at);
        }
      }
      more |= static_cast<uint64_t>(m) << k;
      most |= static_cast<uint64_t>(s) << k;
    }
    blocks_[b] = bytes;
    more_[b] = more;
    most_[b] = most;
    const int32_t in_block = std::min<int32_t>(64, units_ - from);
    // One byte for each unit and one more per mask bit: 64 units with one of two bytes and two of
    // three give 64 + 3 + 2 = 69.
    bytes += in_block + __builtin_popcountll(more) + __builtin_popcountll(most);
  }
  total_ = bytes;
}

}  // namespace qs
