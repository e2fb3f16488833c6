// The word cutter: finds the next token of a chunk over its character-kind
// array (one 16-bit kind per character, then two kinds of 0) and terminates
// it in place, so that no word is copied before it is counted. Kinds it
// reads: 0x8800 + slot (first character of a text marker; other marker
// characters 0x8800), 0x0800 (a blanked tag character), 0x0801 + i (a
// character of kept tag i), and the character classes (0x0200 defined,
// 0x0100 alpha, 0x0004 digit, 0x0010 punctuation).
//
// A token starts at a defined letter or digit, or at the first character of
// a kept tag; it runs on over letters, digits, characters of kind exactly
// 0x0200 and kept tag characters; it ends at anything else, at a blanked tag
// character (a removed tag parts the words either side of it, as it does in
// a vedivarance), or at a text marker. The ending character is overwritten
// with a terminating zero.
// A token may end on the chunk's terminator (index len): the kind array's
// trailing zeros end it there, so a word that ends on the chunk's last valid
// character is whole and is counted.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QS_KIND_BLOCK_512 1
#endif

#include "platform/cpu_features.h"
#include "reader/UnitScan.h"

namespace qs {

inline constexpr uint16_t kCutMarkerBit = 0x8000;
inline constexpr uint16_t kCutTagBits = 0x8800;
inline constexpr uint16_t kCutMarkerPlain = 0x8800;
inline constexpr uint16_t kCutBlankedTag = 0x0800;
inline constexpr uint16_t kCutDefined = 0x0200;
inline constexpr uint16_t kCutAlpha = 0x0100;
inline constexpr uint16_t kCutDigit = 0x0004;
inline constexpr uint16_t kCutPunct = 0x0010;

// Token flag bits (the low bits of an index token's marker bits 28-30).
inline constexpr uint8_t kTokenPunctuationFollows = 1;
inline constexpr uint8_t kTokenSentenceEnd = 2;
inline constexpr uint8_t kTokenUnitEnd = 4;

// One cut: a token, a text marker without a token, or both (a token ended
// by a marker).
template <class C>
struct TCutToken {
  C* word = nullptr;         // first character; nullptr when there is no token
  int32_t taken = 0;         // characters taken (first included), tags included
  int32_t blanked = 0;       // blanked tag characters inside the token (none: a blanked character ends it)
  int32_t kept = 0;          // kept-tag characters inside the token
  uint16_t tag_number = 0;   // 1-based kept tag that begins the token, 0 none
  bool number = false;       // the token holds a digit
  uint8_t flags = 0;         // kTokenPunctuationFollows
  int32_t marker_slot = 0;   // text-marker slot found (0 none)
};

#if defined(__SSE2__)
// Eight kinds at a time: the lanes that cannot start a token (separators,
// blanked tag characters, later marker characters) and the lanes that plainly
// go on with a word (letters, digits, kind 0x0200; no tag or marker bits),
// each as a bit mask of two bits per lane. The scalar rules below decide
// every other lane; these only let the cutter pass over plain runs without a
// branch per character, so that the end of a word of any length costs one
// predictable step.
inline uint32_t NotStartingLanes(__m128i k) {
  const __m128i tag_bits = _mm_and_si128(k, _mm_set1_epi16(static_cast<short>(kCutTagBits)));
  const __m128i untagged = _mm_cmpeq_epi16(tag_bits, _mm_setzero_si128());
  const __m128i defined = _mm_cmpeq_epi16(_mm_and_si128(k, _mm_set1_epi16(kCutDefined)), _mm_set1_epi16(kCutDefined));
  const __m128i alnum = _mm_cmpeq_epi16(_mm_and_si128(k, _mm_set1_epi16(kCutAlpha | kCutDigit)), _mm_setzero_si128());
  // untagged and not (defined and (alpha or digit)); alnum holds "neither".
  const __m128i plain_gap = _mm_and_si128(untagged, _mm_or_si128(alnum, _mm_xor_si128(defined, _mm_set1_epi16(-1))));
  const __m128i skipped_tag = _mm_or_si128(_mm_cmpeq_epi16(k, _mm_set1_epi16(static_cast<short>(kCutMarkerPlain))),
                                           _mm_cmpeq_epi16(k, _mm_set1_epi16(kCutBlankedTag)));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(plain_gap, skipped_tag)));
}
inline uint32_t PlainWordLanes(__m128i k, uint32_t* digit_lanes) {
  const __m128i untagged =
      _mm_cmpeq_epi16(_mm_and_si128(k, _mm_set1_epi16(static_cast<short>(kCutTagBits))), _mm_setzero_si128());
  const __m128i defined = _mm_cmpeq_epi16(_mm_and_si128(k, _mm_set1_epi16(kCutDefined)), _mm_set1_epi16(kCutDefined));
  const __m128i alnum = _mm_xor_si128(
      _mm_cmpeq_epi16(_mm_and_si128(k, _mm_set1_epi16(kCutAlpha | kCutDigit)), _mm_setzero_si128()),
      _mm_set1_epi16(-1));
  const __m128i exactly_defined = _mm_cmpeq_epi16(k, _mm_set1_epi16(kCutDefined));
  const __m128i go_on = _mm_and_si128(_mm_and_si128(untagged, defined), _mm_or_si128(alnum, exactly_defined));
  const __m128i digit = _mm_cmpeq_epi16(_mm_and_si128(k, _mm_set1_epi16(kCutDefined | kCutDigit)),
                                        _mm_set1_epi16(kCutDefined | kCutDigit));
  *digit_lanes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(digit, untagged)));
  return static_cast<uint32_t>(_mm_movemask_epi8(go_on));
}
#endif

// Finds the next cut from *i in buf[0..len). Returns false when the chunk is
// done (no token and no marker left). Afterwards *i is just past the ending
// character (or the marker).
template <class C>
inline bool NextCut(C* buf, const uint16_t* kinds, int32_t len, int32_t* i, TCutToken<C>& t) {
  t = TCutToken<C>{};
  int32_t p = *i;
#if defined(__SSE2__)
  while (p + 8 <= len) {
    const uint32_t gap = NotStartingLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + p)));
    if (gap != 0xFFFF) {
      p += static_cast<int32_t>(__builtin_ctz(~gap) / 2);
      break;
    }
    p += 8;
  }
#endif
  for (;;) {
    if (p >= len) {
      *i = p;
      return false;
    }
    const uint16_t k = kinds[p];
    if (k & kCutMarkerBit) {
      if (k == kCutMarkerPlain) {
        ++p;
        continue;
      }
      t.marker_slot = k & 0x7FF;
      *i = p + 1;
      return true;
    }
    if (k & kCutBlankedTag) {
      if (k == kCutBlankedTag) {
        ++p;
        continue;
      }
      t.tag_number = static_cast<uint16_t>(k & 0x7FF);
      t.kept = 1;
      break;
    }
    if (k & kCutDefined) {
      if (k & kCutDigit) {
        t.number = true;
        break;
      }
      if (k & kCutAlpha) break;
    }
    ++p;
  }
  // A token starts at p.
  t.word = buf + p;
  int32_t q = p + 1;
#if defined(__SSE2__)
  // Plain letters and digits, sixteen at a time, so that nearly every word
  // ends in the first step (the kinds end with two zeros after len, which
  // end any word).
  while (q + 16 <= len) {
    uint32_t digits_lo, digits_hi;
    const auto* at = reinterpret_cast<const __m128i*>(kinds + q);
    const uint64_t go_on = PlainWordLanes(_mm_loadu_si128(at), &digits_lo) |
                           (static_cast<uint64_t>(PlainWordLanes(_mm_loadu_si128(at + 1), &digits_hi)) << 16);
    const uint64_t digits = digits_lo | (static_cast<uint64_t>(digits_hi) << 16);
    if (go_on != 0xFFFFFFFFull) {
      const auto lanes = static_cast<uint32_t>(__builtin_ctzll(~go_on)) / 2;
      t.number |= (digits & ((1ull << (2 * lanes)) - 1)) != 0;
      q += static_cast<int32_t>(lanes);
      break;
    }
    t.number |= digits != 0;
    q += 16;
  }
#endif
  for (;; ++q) {
    const uint16_t k = kinds[q];
    if (k & kCutTagBits) {
      if (k >= kCutMarkerBit) {
        t.marker_slot = k & 0x7FF;  // 0 for a marker's later character
        break;
      }
      // A blanked tag separates the words around it, as a space would.
      if (k == kCutBlankedTag) break;
      ++t.kept;
      continue;
    }
    if (k & kCutDefined) {
      if (k & kCutDigit) {
        t.number = true;
        continue;
      }
      if ((k & kCutAlpha) || k == kCutDefined) continue;
    }
    static_assert(kCutPunct >> 4 == kTokenPunctuationFollows);
    t.flags |= static_cast<uint8_t>((k & kCutPunct) >> 4);
    break;
  }
  t.taken = q - p;
  buf[q] = C(0);
  *i = q + 1;
  return true;
}

// The kinds of 64 positions as bit masks (bit j: position base + j):
// `start` a letter or digit that plainly starts a word, `go_on` a character
// that plainly goes on with one (letters, digits, kind 0x0200), `digit` a
// digit, `special` any tag or marker bit (the cases NextCut's scalar rules
// decide).
struct TKindBlock {
  uint64_t start = 0;
  uint64_t go_on = 0;
  uint64_t digit = 0;
  uint64_t special = 0;
  uint64_t start_or_special = 0;  // start | special: where a search for the next cut stops
};

// The masks of the 64 kinds at k (all readable).
inline TKindBlock KindBlockOf(const uint16_t* k) {
  TKindBlock b;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i tag_bits = _mm_set1_epi16(static_cast<short>(kCutTagBits));
  const __m128i defined = _mm_set1_epi16(kCutDefined);
  const __m128i alnum_bits = _mm_set1_epi16(kCutAlpha | kCutDigit);
  const __m128i digit_bits = _mm_set1_epi16(kCutDefined | kCutDigit);
  for (int g = 0; g < 4; ++g) {
    __m128i lanes[2][4];
    for (int h = 0; h < 2; ++h) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 16 * g + 8 * h));
      const __m128i tagged = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, tag_bits), zero), _mm_set1_epi16(-1));
      const __m128i is_defined = _mm_cmpeq_epi16(_mm_and_si128(v, defined), defined);
      const __m128i no_alnum = _mm_cmpeq_epi16(_mm_and_si128(v, alnum_bits), zero);
      const __m128i start = _mm_andnot_si128(_mm_or_si128(tagged, no_alnum), is_defined);
      lanes[h][0] = start;
      lanes[h][1] = _mm_or_si128(start, _mm_cmpeq_epi16(v, defined));  // exactly 0x0200 is untagged
      lanes[h][2] = _mm_andnot_si128(tagged, _mm_cmpeq_epi16(_mm_and_si128(v, digit_bits), digit_bits));
      lanes[h][3] = tagged;
    }
    const int shift = 16 * g;
    b.start |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(lanes[0][0], lanes[1][0]))) << shift;
    b.go_on |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(lanes[0][1], lanes[1][1]))) << shift;
    b.digit |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(lanes[0][2], lanes[1][2]))) << shift;
    b.special |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(lanes[0][3], lanes[1][3]))) << shift;
  }
  b.start_or_special = b.start | b.special;
#else
  for (int j = 0; j < 64; ++j) {
    const uint16_t v = k[j];
    const uint64_t bit = uint64_t{1} << j;
    const bool tagged = (v & kCutTagBits) != 0;
    const bool start = !tagged && (v & kCutDefined) && (v & (kCutAlpha | kCutDigit));
    if (start) b.start |= bit;
    if (start || v == kCutDefined) b.go_on |= bit;
    if (!tagged && (v & (kCutDefined | kCutDigit)) == (kCutDefined | kCutDigit)) b.digit |= bit;
    if (tagged) b.special |= bit;
  }
  b.start_or_special = b.start | b.special;
#endif
  return b;
}

#if defined(QS_KIND_BLOCK_512)
// KindBlockOf with 512-bit vectors: 32 kinds a load, each mask a lane test.
__attribute__((target("avx512f,avx512bw"))) inline TKindBlock KindBlockOf512(const uint16_t* k) {
  const __m512i tag_bits = _mm512_set1_epi16(static_cast<short>(kCutTagBits));
  const __m512i defined = _mm512_set1_epi16(kCutDefined);
  const __m512i alnum_bits = _mm512_set1_epi16(kCutAlpha | kCutDigit);
  const __m512i digit_bits = _mm512_set1_epi16(kCutDefined | kCutDigit);
  TKindBlock b;
  for (int h = 0; h < 2; ++h) {
    const __m512i v = _mm512_loadu_si512(k + 32 * h);
    const __mmask32 tagged = _mm512_test_epi16_mask(v, tag_bits);
    const __mmask32 start =
        _mm512_test_epi16_mask(v, defined) & _mm512_test_epi16_mask(v, alnum_bits) & static_cast<__mmask32>(~tagged);
    const __mmask32 go_on = start | _mm512_cmpeq_epi16_mask(v, defined);
    const __mmask32 digit =
        _mm512_cmpeq_epi16_mask(_mm512_and_si512(v, digit_bits), digit_bits) & static_cast<__mmask32>(~tagged);
    const int shift = 32 * h;
    b.start |= static_cast<uint64_t>(start) << shift;
    b.go_on |= static_cast<uint64_t>(go_on) << shift;
    b.digit |= static_cast<uint64_t>(digit) << shift;
    b.special |= static_cast<uint64_t>(tagged) << shift;
  }
  b.start_or_special = b.start | b.special;
  return b;
}
#endif

// NextCut over a whole chunk, with the same cuts, fields and positions:
// the kinds are turned into bit masks 64 at a time, so that a plain word's
// start, end and digits are found with a few bit operations; a token or a
// gap with a tag or marker character goes to NextCut from where its rules
// first matter. The chunk's kinds must not change while it cuts.
template <class C>
class TBlockCutter {
 public:
  TBlockCutter(C* buf, const uint16_t* kinds, int32_t len) : buf_(buf), kinds_(kinds), len_(len) {
#if defined(QS_KIND_BLOCK_512)
    wide_ = rt::HasWideVectors();
#endif
  }

  __attribute__((always_inline)) bool Next(int32_t* i, TCutToken<C>& t) {
    // The members in locals: the token's fields written below could
    // otherwise be taken to change them.
    const int32_t len = len_;
    int32_t p = *i;
    if (p >= len) return NextCut(buf_, kinds_, len, i, t);
    // The first start or special character from p.
    for (;;) {
      const TKindBlock& b = BlockAt(p);
      const uint64_t found = b.start_or_special & (~uint64_t{0} << (p & 63));
      if (found == 0) {
        p = (p | 63) + 1;
        if (p >= len) {
          *i = len;
          t = TCutToken<C>{};
          return false;
        }
        continue;
      }
      p = (p & ~63) + __builtin_ctzll(found);
      if (p >= len) {
        *i = len;
        t = TCutToken<C>{};
        return false;
      }
      if ((b.special >> (p & 63)) & 1) {
        *i = p;
        return NextCut(buf_, kinds_, len, i, t);
      }
      break;
    }
    // A plain token starts at p; it ends at the first character that does
    // not plainly go on (at the latest the kind 0 at len).
    const int32_t first = p;
    bool number = (block_.digit >> (p & 63)) & 1;
    int32_t q = p + 1;
    for (;;) {
      const TKindBlock& b = BlockAt(q);
      const uint64_t from_q = ~uint64_t{0} << (q & 63);
      const uint64_t stops = ~b.go_on & from_q;
      if (stops == 0) {
        number |= (b.digit & from_q) != 0;
        q = (q | 63) + 1;
        continue;
      }
      const int end = __builtin_ctzll(stops);
      number |= (b.digit & from_q & ((uint64_t{1} << end) - 1)) != 0;
      q = (q & ~63) + end;
      if ((b.special >> end) & 1) {
        *i = first;  // a tag or marker character: NextCut's rules decide the token
        return NextCut(buf_, kinds_, len, i, t);
      }
      break;
    }
    C* const buf = buf_;
    static_assert(kCutPunct >> 4 == kTokenPunctuationFollows);
    const auto flags = static_cast<uint8_t>((kinds_[q] & kCutPunct) >> 4);
    t = TCutToken<C>{};
    t.word = buf + first;
    t.number = number;
    t.flags = flags;
    t.taken = q - first;
    buf[q] = C(0);
    *i = q + 1;
    return true;
  }

 private:
  // The masks of the block holding position pos (pos <= len): the kinds
  // after len read as 0.
  __attribute__((always_inline)) const TKindBlock& BlockAt(int32_t pos) {
    const int32_t block = pos >> 6;
    if (block != block_number_) {
      block_number_ = block;
      const int32_t base = block * 64;
      unit_scan::StreamAhead(buf_, kinds_, static_cast<size_t>(base));
      unit_scan::StreamAhead(buf_, kinds_, static_cast<size_t>(base) + 32);
      if (base + 64 <= len_ + 1) {
        block_ = MasksOf(kinds_ + base);
      } else {
        uint16_t padded[64] = {};
        for (int32_t j = base; j <= len_; ++j) padded[j - base] = kinds_[j];
        block_ = MasksOf(padded);
      }
    }
    return block_;
  }
  TKindBlock MasksOf(const uint16_t* k) const {
#if defined(QS_KIND_BLOCK_512)
    if (wide_) return KindBlockOf512(k);
#endif
    return KindBlockOf(k);
  }

  C* buf_;
  const uint16_t* kinds_;
  int32_t len_;
  int32_t block_number_ = -1;
  TKindBlock block_;
  bool wide_ = false;  // KindBlockOf512 may run
};

// What a cut token holds once blanked and kept tag characters are left
// out: w_len its letters (what the length limits measure) and live the
// characters before its terminator (the first blanked character becomes
// the terminator).
template <class C>
inline void UnblankToken(C* buf, const uint16_t* kinds, const TCutToken<C>& t, int32_t* w_len, int32_t* live) {
  *w_len = t.taken;
  *live = t.taken;
  if (t.blanked > 0) {
    const auto base = static_cast<size_t>(t.word - buf);
    for (int32_t j = 0; j < t.taken; ++j) {
      if (kinds[base + static_cast<size_t>(j)] == kCutBlankedTag) {
        t.word[j] = C(0);
        *live = j;
        break;
      }
    }
    *w_len -= t.blanked;
  }
  *w_len -= t.kept;
}

// Rewrites a counted token in place: "#" for a number when numbers are
// replaced (as_number), and a word longer than max_len keeps max_len - 1
// characters and a "+" unless lengths are exact. Doing it again changes
// nothing. True when a character was replaced, so that the spelling as cut
// is no longer the key.
template <class C>
inline bool RewriteToken(C* word, bool as_number, int32_t w_len, int32_t max_len, bool exact, int32_t* live) {
  bool rewritten = false;
  if (as_number) {
    word[0] = C('#');
    word[1] = C(0);
    *live = 1;
    rewritten = true;
  }
  if (w_len > max_len && !exact) {
    const int32_t cut = max_len > 1 ? max_len - 1 : 0;
    if (cut < *live) {
      word[cut] = C('+');
      word[cut + 1] = C(0);
      *live = cut + 1;
      rewritten = true;
    }
  }
  return rewritten;
}

}  // namespace qs
