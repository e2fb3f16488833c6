// Blanking routines on a chunk's text and its character kinds: each walks
// the chunk once without allocating.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>

#include "reader/TagHandler.h"
#include "reader/TextBlanking.h"
#include "platform/cpu_features.h"
#include "platform/char_kinds.h"

namespace qs {
namespace {

#if defined(__SSE2__)
// Lanes (0xFFFF) of the eight kinds at i that are of `cls`, not a tag and
// not of `around` themselves, and lie between two kinds of `around` (reads
// kinds i-1 .. i+8).
inline __m128i MidWordLanes(const uint16_t* kinds, size_t i, __m128i cls, __m128i tag, __m128i around) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + i));
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + i - 1));
  const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + i + 1));
  const __m128i not_cls = _mm_cmpeq_epi16(_mm_and_si128(k, cls), zero);
  const __m128i not_before = _mm_cmpeq_epi16(_mm_and_si128(p, around), zero);
  const __m128i not_after = _mm_cmpeq_epi16(_mm_and_si128(n, around), zero);
  const __m128i untagged = _mm_cmpeq_epi16(_mm_and_si128(k, _mm_or_si128(tag, around)), zero);
  return _mm_andnot_si128(_mm_or_si128(not_cls, _mm_or_si128(not_before, not_after)), untagged);
}

inline __m128i Blend(__m128i lanes, __m128i old_value, __m128i new_value) {
  return _mm_or_si128(_mm_andnot_si128(lanes, old_value), _mm_and_si128(lanes, new_value));
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QS_MID_WORD_AVX512 1
// The blanking of MidWord for UTF-16 text, 32 positions a step, from i
// while i + 32 <= end; returns where it stopped.
__attribute__((target("avx512f,avx512bw"))) size_t MidWord512(char16_t* text, const uint16_t* kinds, uint16_t cls,
                                                              uint16_t around, size_t i, size_t end) {
  const __m512i vcls = _mm512_set1_epi16(static_cast<short>(cls));
  const __m512i vtag = _mm512_set1_epi16(static_cast<short>(kKindTag));
  const __m512i varound = _mm512_set1_epi16(static_cast<short>(around));
  const __m512i space = _mm512_set1_epi16(' ');
  for (; i + 32 <= end; i += 32) {
    const __m512i k = _mm512_loadu_si512(kinds + i);
    // No branch before the last: punctuation itself is common, blanking rare.
    const __mmask32 hit = _mm512_test_epi16_mask(k, vcls) & _mm512_testn_epi16_mask(k, _mm512_or_si512(vtag, varound)) &
                          _mm512_test_epi16_mask(_mm512_loadu_si512(kinds + i - 1), varound) &
                          _mm512_test_epi16_mask(_mm512_loadu_si512(kinds + i + 1), varound);
    if (hit != 0) _mm512_mask_storeu_epi16(text + i, hit, space);
  }
  return i;
}

#endif

// Punctuation between two characters of `around` becomes a space, unless
// the word cutter keeps it in a word itself (a superscript digit is
// punctuation and a digit): blanked, it would put a space inside a word.
// Most of a chunk is letters and spaces: blocks of kinds where nothing
// applies are passed over, and a block with a hit is blanked by lane masks.
// Only positions from..to-1 are looked at (kinds are never changed, so any
// split of the chunk gives the same text).
template <class C>
void MidWord(C* text, const uint16_t* kinds, uint16_t cls, uint16_t around, size_t count, size_t from, size_t to) {
  if (!text || !kinds || count < 3) return;
  size_t i = std::max<size_t>(from, 1);
  const size_t end = std::min(to, count - 1);
#if defined(__SSE2__)
  const __m128i vcls = _mm_set1_epi16(static_cast<short>(cls));
  const __m128i vtag = _mm_set1_epi16(static_cast<short>(kKindTag));
  const __m128i varound = _mm_set1_epi16(static_cast<short>(around));
  if constexpr (sizeof(C) == 2) {
#if defined(QS_MID_WORD_AVX512)
    if (rt::HasWideVectors()) i = MidWord512(text, kinds, cls, around, i, end);
#endif
    const __m128i space = _mm_set1_epi16(' ');
    for (; i + 8 <= end; i += 8) {
      const __m128i lanes = MidWordLanes(kinds, i, vcls, vtag, varound);
      if (_mm_movemask_epi8(lanes) == 0) continue;
      auto* at = reinterpret_cast<__m128i*>(text + i);
      _mm_storeu_si128(at, Blend(lanes, _mm_loadu_si128(at), space));
    }
  } else {
    const __m128i space = _mm_set1_epi8(' ');
    for (; i + 16 <= end; i += 16) {
      const __m128i lanes = _mm_packs_epi16(MidWordLanes(kinds, i, vcls, vtag, varound),
                                            MidWordLanes(kinds, i + 8, vcls, vtag, varound));
      if (_mm_movemask_epi8(lanes) == 0) continue;
      auto* at = reinterpret_cast<__m128i*>(text + i);
      _mm_storeu_si128(at, Blend(lanes, _mm_loadu_si128(at), space));
    }
  }
#endif
  for (; i < end; ++i) {
    const uint16_t k = kinds[i];
    if ((k & cls) && !(k & (kKindTag | around)) && (kinds[i - 1] & around) && (kinds[i + 1] & around))
      text[i] = static_cast<C>(' ');
  }
}

template <class C>
void Test(C* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  if (!text || !kinds) return;
  for (size_t i = 0; i < count; ++i)
    if ((kinds[i] & cls) && !(kinds[i] & kKindTag)) text[i] = static_cast<C>(' ');
}

template <class C>
void Unwanteds(C* text, const uint16_t* kinds, size_t count, size_t hit, uint16_t cls, C repl,
               size_t hit_len) {
  if (!text || !kinds) return;
  const size_t hit_end = hit + hit_len;
  for (size_t i = 0; i < count; ++i)
    if (kinds[i] == cls && (i < hit || i >= hit_end)) text[i] = repl;
}

template <class C>
size_t Shrink(C* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  if (!text || !kinds) return count;
  size_t w = 0;
  for (size_t r = 0; r < count; ++r)
    if (kinds[r] != cls) text[w++] = text[r];
  return w;
}

}  // namespace

void BlankOutMidWordPunctuation(char16_t* text, const uint16_t* kinds, uint16_t cls, uint16_t around,
                                size_t count) {
  MidWord(text, kinds, cls, around, count, 0, count);
}
void BlankOutMidWordPunctuation(char* text, const uint16_t* kinds, uint16_t cls, uint16_t around,
                                size_t count) {
  MidWord(text, kinds, cls, around, count, 0, count);
}
void BlankOutMidWordPunctuationIn(char16_t* text, const uint16_t* kinds, uint16_t cls, uint16_t around,
                                  size_t count, size_t from, size_t to) {
  MidWord(text, kinds, cls, around, count, from, to);
}
void BlankOutMidWordPunctuationIn(char* text, const uint16_t* kinds, uint16_t cls, uint16_t around,
                                  size_t count, size_t from, size_t to) {
  MidWord(text, kinds, cls, around, count, from, to);
}
void BlankOutUnwantedsTest(char16_t* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  Test(text, kinds, cls, count);
}
void BlankOutUnwantedsTest(char* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  Test(text, kinds, cls, count);
}
void BlankOutUnwanteds(char16_t* text, const uint16_t* kinds, size_t count, size_t hit, uint16_t cls,
                       char16_t repl, size_t hit_len) {
  Unwanteds(text, kinds, count, hit, cls, repl, hit_len);
}
void BlankOutUnwanteds(char* text, const uint16_t* kinds, size_t count, size_t hit, uint16_t cls,
                       char repl, size_t hit_len) {
  Unwanteds(text, kinds, count, hit, cls, repl, hit_len);
}
size_t ShrinkOutUnwanteds(char16_t* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  return Shrink(text, kinds, cls, count);
}
size_t ShrinkOutUnwanteds(char* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  return Shrink(text, kinds, cls, count);
}

int32_t RemoveNumbers(uint16_t* kinds, size_t count) {
  if (!kinds) return 0;
  constexpr uint16_t kBoundary = 0x8868;
  int32_t words = 0;
  size_t i = 0;
  while (i < count) {
    if (kinds[i] & kBoundary) {
      ++i;
      continue;
    }
    size_t e = i;
    bool digit = false;
    while (e < count && !(kinds[e] & kBoundary)) {
      if ((kinds[e] & rt::C1_DIGIT) && !(kinds[e] & kKindTag)) digit = true;
      ++e;
    }
    if (digit) {
      std::fill(kinds + i, kinds + e, uint16_t{0});
      ++words;
    }
    i = e;
  }
  return words;
}

}  // namespace qs
