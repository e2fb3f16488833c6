// Vector scans of a chunk's text units (8-bit or UTF-16) for the few units a
// pass acts on, so that the stretches of ordinary letters between them cost a
// compare or two per 16 bytes.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QS_UNIT_SCAN_512 1
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/cpu_features.h"

namespace qs {

inline constexpr size_t kNoUnits = static_cast<size_t>(-1);

namespace unit_scan {
#if defined(__SSE2__)
inline __m128i Load16(const char16_t* t, size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)); }
inline __m128i Load16(const char* t, size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)); }
// Lanes equal to one of four units.
inline __m128i AnyOf4(__m128i v, __m128i a, __m128i b, __m128i c, __m128i d, bool wide) {
  if (wide) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)),
                        _mm_or_si128(_mm_cmpeq_epi16(v, c), _mm_cmpeq_epi16(v, d)));
  }
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                      _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
}
#endif

// Scans that walk a chunk ask for the 64 bytes of units (and of their
// kinds, when given) some 512 units on: a chunk is larger than the cache
// nearest the processor, and its next lines would otherwise come late.
template <class C>
inline void StreamAhead(const C* t, const uint16_t* kinds, size_t i) {
  constexpr size_t kAhead = 512;
  __builtin_prefetch(t + i + kAhead);
  if (kinds != nullptr) __builtin_prefetch(kinds + i + kAhead);
}

#if defined(QS_UNIT_SCAN_512)
// FindAnyOf4's steps of 64 bytes while they fit before `to`: the first hit,
// or kNoUnits with *stopped where the steps ended.
template <class C>
__attribute__((target("avx512f,avx512bw"))) size_t AnyOf4Wide(const C* t, size_t i, size_t to, C a, C b, C c, C d,
                                                             char16_t from_unit, size_t* stopped,
                                                             const uint16_t* kinds) {
  constexpr size_t kStep = 64 / sizeof(C);
  if constexpr (sizeof(C) == 2) {
    const __m512i va = _mm512_set1_epi16(static_cast<short>(a)), vb = _mm512_set1_epi16(static_cast<short>(b));
    const __m512i vc = _mm512_set1_epi16(static_cast<short>(c)), vd = _mm512_set1_epi16(static_cast<short>(d));
    const __m512i high = _mm512_set1_epi16(static_cast<short>(from_unit));
    for (; i + kStep <= to; i += kStep) {
      StreamAhead(t, kinds, i);
      const __m512i v = _mm512_loadu_si512(t + i);
      __mmask32 m = _mm512_cmpeq_epi16_mask(v, va) | _mm512_cmpeq_epi16_mask(v, vb) | _mm512_cmpeq_epi16_mask(v, vc) |
                    _mm512_cmpeq_epi16_mask(v, vd);
      if (from_unit != 0) m |= _mm512_cmpge_epu16_mask(v, high);
      if (m != 0) return i + static_cast<size_t>(__builtin_ctz(m));
    }
  } else {
    const __m512i va = _mm512_set1_epi8(static_cast<char>(a)), vb = _mm512_set1_epi8(static_cast<char>(b));
    const __m512i vc = _mm512_set1_epi8(static_cast<char>(c)), vd = _mm512_set1_epi8(static_cast<char>(d));
    for (; i + kStep <= to; i += kStep) {
      StreamAhead(t, kinds, i);
      StreamAhead(t, kinds, i + 32);
      const __m512i v = _mm512_loadu_si512(t + i);
      const __mmask64 m = _mm512_cmpeq_epi8_mask(v, va) | _mm512_cmpeq_epi8_mask(v, vb) |
                          _mm512_cmpeq_epi8_mask(v, vc) | _mm512_cmpeq_epi8_mask(v, vd);
      if (m != 0) return i + static_cast<size_t>(__builtin_ctzll(m));
    }
  }
  *stopped = i;
  return kNoUnits;
}
#endif
}  // namespace unit_scan

// The first i in from..to-1 with t[i] == u, or kNoUnits. The UTF-16 scan
// reads ahead in kinds too, when given (for a pass that reads them at a hit).
inline size_t FindUnit(const char* t, size_t from, size_t to, char u) {
  if (from >= to) return kNoUnits;
  const void* at = std::memchr(t + from, u, to - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - t) : kNoUnits;
}
inline size_t FindUnit(const char16_t* t, size_t from, size_t to, char16_t u, const uint16_t* kinds = nullptr) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i x = _mm_set1_epi16(static_cast<short>(u));
  // 32 units a test while none is found (most chunks hold few), then the
  // step of eight that holds it.
  for (; i + 32 <= to; i += 32) {
    unit_scan::StreamAhead(t, kinds, i);
    const __m128i a = _mm_or_si128(_mm_cmpeq_epi16(unit_scan::Load16(t, i), x),
                                   _mm_cmpeq_epi16(unit_scan::Load16(t, i + 8), x));
    const __m128i b = _mm_or_si128(_mm_cmpeq_epi16(unit_scan::Load16(t, i + 16), x),
                                   _mm_cmpeq_epi16(unit_scan::Load16(t, i + 24), x));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
  }
  for (; i + 8 <= to; i += 8) {
    const int m = _mm_movemask_epi8(_mm_cmpeq_epi16(unit_scan::Load16(t, i), x));
    if (m != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m))) / 2;
  }
#endif
  for (; i < to; ++i)
    if (t[i] == u) return i;
  return kNoUnits;
}

// The first i in from..last-1 with t[i] == a and t[i + 1] == b (t[last]
// is read), or kNoUnits: a tag's first two units are far rarer in text
// than its first alone.
template <class C>
size_t FindUnitPair(const C* t, size_t from, size_t last, C a, C b) {
  size_t i = from;
#if defined(__SSE2__)
  constexpr size_t kStep = 16 / sizeof(C);
  constexpr bool kWide = sizeof(C) == 2;
  const __m128i va = kWide ? _mm_set1_epi16(static_cast<short>(a)) : _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = kWide ? _mm_set1_epi16(static_cast<short>(b)) : _mm_set1_epi8(static_cast<char>(b));
  // Units i .. i + kStep are read: the last step ends with t[last].
  for (; i + kStep <= last; i += kStep) {
    const __m128i x = unit_scan::Load16(t, i), y = unit_scan::Load16(t, i + 1);
    const __m128i both = kWide ? _mm_and_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(y, vb))
                               : _mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb));
    const int m = _mm_movemask_epi8(both);
    if (m != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m))) / sizeof(C);
  }
#endif
  for (; i < last; ++i)
    if (t[i] == a && t[i + 1] == b) return i;
  return kNoUnits;
}

// The first i in from..to-1 where t[i] is one of a, b, c, d or, when
// `from_unit` is not 0, a unit of `from_unit` or above; kNoUnits if none.
// The wide scan reads ahead in kinds too, when given.
template <class C>
size_t FindAnyOf4(const C* t, size_t from, size_t to, C a, C b, C c, C d, char16_t from_unit = 0,
                  const uint16_t* kinds = nullptr) {
  size_t i = from;
  using U = std::make_unsigned_t<C>;
  constexpr bool kWide = sizeof(C) == 2;
#if defined(QS_UNIT_SCAN_512)
  static const bool wide_vectors = rt::HasWideVectors();
  if (wide_vectors) {
    const size_t at = unit_scan::AnyOf4Wide<C>(t, i, to, a, b, c, d, kWide ? from_unit : char16_t{0}, &i, kinds);
    if (at != kNoUnits) return at;
  }
#endif
#if defined(__SSE2__)
  if (i < to) {
    const auto set = [](C u) {
      return kWide ? _mm_set1_epi16(static_cast<short>(u)) : _mm_set1_epi8(static_cast<char>(u));
    };
    const __m128i va = set(a), vb = set(b), vc = set(c), vd = set(d);
    // Units above from_unit - 1 are those that a saturating subtraction of
    // from_unit - 1 leaves above 0.
    const bool high = kWide && from_unit != 0;
    const __m128i below = _mm_set1_epi16(static_cast<short>(high ? from_unit - 1 : 0));
    constexpr size_t kStep = 16 / sizeof(C);
    for (; i + kStep <= to; i += kStep) {
      const __m128i v = unit_scan::Load16(t, i);
      __m128i hit = unit_scan::AnyOf4(v, va, vb, vc, vd, kWide);
      if (high) {
        const __m128i over = _mm_cmpeq_epi16(_mm_subs_epu16(v, below), _mm_setzero_si128());
        hit = _mm_or_si128(hit, _mm_xor_si128(over, _mm_set1_epi16(-1)));
      }
      const int m = _mm_movemask_epi8(hit);
      if (m != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m))) / sizeof(C);
    }
  }
#endif
  for (; i < to; ++i) {
    const C u = t[i];
    if (u == a || u == b || u == c || u == d) return i;
    if (kWide && from_unit != 0 && static_cast<U>(u) >= from_unit) return i;
  }
  return kNoUnits;
}

}  // namespace qs
