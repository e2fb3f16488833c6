#include "reader/BufferProcessorEncoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/encodings.h"
#include "reader/PartCuts.h"
#include "platform/locale.h"

namespace qs {
namespace {

template <class C>
bool HtmlStart(const C* t, size_t n) {
  if (n <= 5 || t[0] != C('<') || t[5] != C('>')) return false;
  static const char kName[] = "html";
  for (int i = 0; i < 4; ++i) {
    const unsigned c = static_cast<unsigned>(t[i + 1]);
    if (c != static_cast<unsigned char>(kName[i]) && c != static_cast<unsigned char>(kName[i] - 32)) return false;
  }
  return true;
}

}  // namespace

bool IsHTMLStart(const uint8_t* text, size_t count) { return HtmlStart(text, count); }
bool IsHTMLStart(const char16_t* text, size_t count) { return HtmlStart(text, count); }

namespace {

// The decoder of DecodeUtf8Chunk and DecodeUtf8Part; kWrite false counts
// the units without writing them.
template <bool kWrite>
TUtf8ChunkResult DecodeUtf8(const uint8_t* s, size_t n, char16_t* out, bool lenient, bool tail_ok,
                            bool more_follows, TPlaceShifts* shifts) {
  TUtf8ChunkResult r;
  size_t i = 0, o = 0;
  while (i < n) {
    // ASCII runs sixteen bytes at a time.
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      if (_mm_movemask_epi8(v) != 0) break;
      if constexpr (kWrite) {
        // The output's lines 1 KiB on are asked for, to be written.
        __builtin_prefetch(out + o + 512, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(v, zero));
      }
      i += 16;
      o += 16;
    }
#endif
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ull) break;
      if constexpr (kWrite)
        for (int k = 0; k < 8; ++k) out[o + k] = static_cast<char16_t>(s[i + k]);
      i += 8;
      o += 8;
    }
    if (i >= n) break;
    const uint8_t c = s[i];
    if (c < 0x80) {
      if constexpr (kWrite) out[o] = c;
      ++o;
      ++i;
      continue;
    }
    size_t need;
    uint32_t cp, min;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1, cp = c & 0x1Fu, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, cp = c & 0x0Fu, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, cp = c & 0x07u, min = 0x10000;
    } else {
      need = 0, cp = 0, min = 1;  // invalid lead byte
    }
    bool ok = need > 0;
    bool unfinished = false;
    if (ok) {
      const size_t have = std::min(need, n - i - 1);
      for (size_t k = 1; k <= have; ++k) {
        const uint8_t b = s[i + k];
        if ((b & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (b & 0x3Fu);
      }
      if (ok && have < need) unfinished = true;
    }
    // Within a chunk that goes on, the byte after the part continues no
    // sequence: the sequence is broken there.
    if (ok && unfinished && more_follows) ok = unfinished = false;
    if (ok && unfinished) {
      // The text stops inside a sequence.
      if (tail_ok || lenient) {
        if constexpr (kWrite) {
          out[o] = 0xFFFD;
          if (shifts) shifts->Add(static_cast<int32_t>(o + 1), static_cast<int64_t>(n - i) - 1);
        }
        if (r.first_bad == kNoBadByte) r.first_bad = i;
        r.bad_bytes += n - i;
        ++o;
        i = n;
        break;
      }
      r.valid = false;
      r.units = o;
      return r;
    }
    if (ok && (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    if (!ok) {
      if (!lenient) {
        r.valid = false;
        r.units = o;
        return r;
      }
      if constexpr (kWrite) out[o] = 0xFFFD;
      if (r.first_bad == kNoBadByte) r.first_bad = i;
      ++r.bad_bytes;
      ++o;
      ++i;
      continue;
    }
    r.non_ascii = true;
    ++r.sequences;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if constexpr (kWrite) {
        out[o] = static_cast<char16_t>(0xD800 + (cp >> 10));
        out[o + 1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      }
      o += 2;
    } else {
      if constexpr (kWrite) {
        out[o] = static_cast<char16_t>(cp);
        // A U+FFFD of the text: three bytes where the places count one.
        if (cp == 0xFFFD && shifts) shifts->Add(static_cast<int32_t>(o + 1), 2);
      }
      ++o;
    }
    i += need + 1;
  }
  r.units = o;
  return r;
}

}  // namespace

TUtf8ChunkResult DecodeUtf8Chunk(const uint8_t* s, size_t n, char16_t* out, bool lenient, bool tail_ok,
                                 TPlaceShifts* shifts) {
  return out ? DecodeUtf8<true>(s, n, out, lenient, tail_ok, false, shifts)
             : DecodeUtf8<false>(s, n, nullptr, lenient, tail_ok, false, nullptr);
}

TUtf8ChunkResult DecodeUtf8Part(const uint8_t* s, size_t n, char16_t* out, bool lenient, bool tail_ok,
                                bool more_follows, TPlaceShifts* shifts) {
  return out ? DecodeUtf8<true>(s, n, out, lenient, tail_ok, more_follows, shifts)
             : DecodeUtf8<false>(s, n, nullptr, lenient, tail_ok, more_follows, nullptr);
}

std::vector<size_t> Utf8PartCuts(const uint8_t* s, size_t n, size_t parts, size_t least) {
  // Valid text has at most three continuation bytes in a row; a longer run
  // (damaged text) is passed by, with a cut a little further on.
  return PartCuts(n, parts, std::max<size_t>(least, 1), 64, [s](size_t b, size_t last) {
    while (b < last && (s[b] & 0xC0) == 0x80) ++b;
    return b;
  });
}

uint16_t ReaderCodePage(uint16_t settings_code_page) {
  uint16_t cp = settings_code_page != 0 ? settings_code_page : static_cast<uint16_t>(rt::SystemAnsiCodePage());
  return rt::GetCodePageMap(cp) ? cp : 1252;
}

size_t DecodeCodePageChunk(uint16_t code_page, const uint8_t* s, size_t n, char16_t* out, TPlaceShifts* shifts) {
  const uint16_t cp = ReaderCodePage(code_page);
  const rt::CodePageMap* map = rt::GetCodePageMap(cp);
  if (map && !map->double_byte) {
    for (size_t i = 0; i < n; ++i) out[i] = map->to_utf16[s[i]];
    return n;
  }
  std::u16string wide;
  std::vector<int32_t> from;
  if (!rt::CodePageToUtf16(cp, std::string_view(reinterpret_cast<const char*>(s), n), wide,
                           shifts ? &from : nullptr)) {
    for (size_t i = 0; i < n; ++i) out[i] = s[i];
    return n;
  }
  const size_t m = std::min(wide.size(), n);
  std::memcpy(out, wide.data(), m * sizeof(char16_t));
  if (shifts && from.size() == wide.size()) {
    // Unit k stands for the bytes from its own source byte to the next
    // unit's (the two halves of a pair share theirs): one byte is counted.
    for (size_t k = 0; k < from.size(); ++k)
      if (from[k] < 0) from[k] = k > 0 ? from[k - 1] : 0;
    for (size_t k = 0; k < m; ++k) {
      const int64_t next = k + 1 < from.size() ? from[k + 1] : static_cast<int64_t>(n);
      shifts->Add(static_cast<int32_t>(k + 1), next - from[k] - 1);
    }
  }
  return m;
}

}  // namespace qs
