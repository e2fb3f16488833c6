// The length of a word inside a line, measured no further than needed:
// shared by the list's store (the stop-list check) and its sorts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qs {

// Characters of a word, counted no further than limit: min(length, limit).
// A word inside a line needs only the line up to its end, not the whole
// line measured. The aligned loads never cross a page, as a length scan's.
__attribute__((no_sanitize("address"))) inline size_t WordCharsUpTo(const void* w, bool unicode, size_t limit) {
  if (!unicode) return strnlen(static_cast<const char*>(w), limit);
  const char16_t* const word = static_cast<const char16_t*>(w);
  const char16_t* p = word;
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(p) & 1) == 0) {
    while ((reinterpret_cast<uintptr_t>(p) & 15) != 0) {
      if (static_cast<size_t>(p - word) >= limit || *p == 0) return static_cast<size_t>(p - word);
      ++p;
    }
    const __m128i zero = _mm_setzero_si128();
    while (static_cast<size_t>(p - word) < limit) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero));
      if (mask != 0)
        return std::min(limit, static_cast<size_t>(p - word) + static_cast<size_t>(__builtin_ctz(mask)) / 2);
      p += 8;
    }
    return limit;
  }
#endif
  while (static_cast<size_t>(p - word) < limit && *p != 0) ++p;
  return static_cast<size_t>(p - word);
}

}  // namespace qs
