// Text encodings; see encodings.h for the rules.
#include "platform/encodings.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace qs::rt {
namespace {

// ---- converter cache ----------------------------------------------------

// One code page: its ICU converter and its byte map. An entry never changes
// once published, except the converter's state, which only moves under the
// cache's mutex.
struct ConverterEntry {
  UConverter* converter = nullptr;  // null: ICU has no converter for the page
  std::unique_ptr<CodePageMap> map;
  bool windows_name = false;  // ICU also opens the page as "windows-NNNN"
};

struct ConverterCache {
  std::mutex mutex;  // guards entries and every use of a converter
  std::map<uint16_t, ConverterEntry> entries;
  ~ConverterCache() {
    for (auto& [cp, e] : entries)
      if (e.converter) ucnv_close(e.converter);
  }
};

ConverterCache& Cache() {
  static ConverterCache cache;
  return cache;
}

// The published entry of each code page (null until its first use), so that
// looking a page up again takes no lock.
constinit std::atomic<const ConverterEntry*> published[65536];

std::string WindowsName(uint16_t cp) { return "windows-" + std::to_string(cp); }

UConverter* OpenConverter(uint16_t cp) {
  std::string names[3];
  if (cp == 65001) {
    names[0] = "UTF-8";
  } else if (cp == 20127) {
    names[0] = "US-ASCII";
  } else if (cp >= 28591 && cp <= 28605) {
    names[0] = "iso-8859-" + std::to_string(cp - 28590);
  } else {
    names[0] = WindowsName(cp);
    names[1] = "cp" + std::to_string(cp);
    names[2] = "ibm-" + std::to_string(cp);
  }
  for (const auto& n : names) {
    if (n.empty()) continue;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(n.c_str(), &err);
    if (U_SUCCESS(err) && c) return c;
    if (c) ucnv_close(c);
  }
  return nullptr;
}

// True when ICU opens "windows-NNNN" for the code page.
bool IcuOpensWindowsName(uint16_t cp) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(WindowsName(cp).c_str(), &err);
  if (c) ucnv_close(c);
  return U_SUCCESS(err) && c;
}

void BuildMap(uint16_t cp, UConverter* c, CodePageMap& m) {
  m.code_page = cp;
  m.double_byte = ucnv_getMaxCharSize(c) > 1;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  for (int b = 0; b < 256; ++b) {
    m.to_utf16[b] = u'\uFFFD';
    ucnv_reset(c);
    char in = static_cast<char>(b);
    const char* src = &in;
    UChar buf[4];
    UChar* dst = buf;
    err = U_ZERO_ERROR;
    ucnv_toUnicode(c, &dst, buf + 4, &src, &in + 1, nullptr, true, &err);
    if (U_SUCCESS(err) && dst - buf == 1) {
      m.to_utf16[b] = buf[0];
      m.mapped[b] = true;
    } else if (err == U_TRUNCATED_CHAR_FOUND && m.double_byte) {
      m.lead_byte[b] = true;
    }
  }
  ucnv_reset(c);
  err = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
  err = U_ZERO_ERROR;
  ucnv_setSubstChars(c, "?", 1, &err);
}

// Returns the cache entry of a code page (lock held by the caller).
ConverterEntry& EntryLocked(uint16_t cp) {
  auto& cache = Cache();
  auto it = cache.entries.find(cp);
  if (it != cache.entries.end()) return it->second;
  ConverterEntry& e = cache.entries[cp];
  e.converter = OpenConverter(cp);
  if (e.converter) {
    e.windows_name = IcuOpensWindowsName(cp);
    e.map = std::make_unique<CodePageMap>();
    BuildMap(cp, e.converter, *e.map);
  }
  published[cp].store(&e, std::memory_order_release);
  return e;
}

// The entry of a code page: built once under the lock, then found without it.
const ConverterEntry& Entry(uint16_t cp) {
  if (const ConverterEntry* e = published[cp].load(std::memory_order_acquire)) return *e;
  std::lock_guard<std::mutex> lock(Cache().mutex);
  return EntryLocked(cp);
}

// ---- UTF-8 ------------------------------------------------------------------

// Decodes one sequence at s[i]. Returns the code point and advances i, or
// returns -1 (invalid) or -2 (valid but cut off by the end of the text).
inline int32_t DecodeOne(const unsigned char* s, size_t n, size_t& i) {
  unsigned char b0 = s[i];
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  uint32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    if (i + k >= n) return -2;
    unsigned char b = s[i + k];
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return static_cast<int32_t>(cp);
}

inline void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

const icu::Normalizer2* Nfc() {
  static const icu::Normalizer2* nfc = [] {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(err);
    return U_SUCCESS(err) ? n : nullptr;
  }();
  return nfc;
}

}  // namespace

// ---- code pages -------------------------------------------------------------

const CodePageMap* GetCodePageMap(uint16_t code_page) { return Entry(code_page).map.get(); }

bool CodePageKnown(uint16_t code_page) { return GetCodePageMap(code_page) != nullptr; }

const CodePageMap* WindowsCodePageMap(uint16_t code_page) {
  const ConverterEntry& e = Entry(code_page);
  return e.windows_name ? e.map.get() : nullptr;
}

bool UseCodePageConverter(uint16_t code_page, const std::function<void(UConverter*)>& use) {
  const ConverterEntry& e = Entry(code_page);
  if (!e.converter) return false;
  std::lock_guard<std::mutex> lock(Cache().mutex);
  ucnv_reset(e.converter);
  use(e.converter);
  return true;
}

bool CodePageToUtf16(uint16_t code_page, std::string_view text, std::u16string& out,
                     std::vector<int32_t>* source_offsets) {
  if (!source_offsets) return CodePageToUtf16(code_page, text, out);
  source_offsets->clear();
  out.clear();
  const ConverterEntry& e = Entry(code_page);
  if (!e.converter) return false;
  if (!e.map->double_byte || text.empty()) {
    if (!CodePageToUtf16(code_page, text, out)) return false;
    source_offsets->resize(out.size());
    for (size_t i = 0; i < out.size(); ++i) (*source_offsets)[i] = static_cast<int32_t>(i);
    return true;
  }
  std::lock_guard<std::mutex> lock(Cache().mutex);
  ucnv_reset(e.converter);
  // As CodePageToUtf16: at most two units for each byte.
  out.resize(2 * text.size() + 2);
  source_offsets->resize(out.size());
  UChar* dst = reinterpret_cast<UChar*>(out.data());
  const char* src = text.data();
  UErrorCode err = U_ZERO_ERROR;
  ucnv_toUnicode(e.converter, &dst, reinterpret_cast<UChar*>(out.data()) + out.size(), &src, text.data() + text.size(),
                 source_offsets->data(), true, &err);
  if (U_FAILURE(err)) {
    out.clear();
    source_offsets->clear();
    return false;
  }
  const size_t n = static_cast<size_t>(dst - reinterpret_cast<UChar*>(out.data()));
  out.resize(n);
  source_offsets->resize(n);
  return true;
}

bool CodePageToUtf16(uint16_t code_page, std::string_view text, std::u16string& out) {
  out.clear();
  const ConverterEntry& e = Entry(code_page);
  if (!e.converter) return false;
  if (!e.map->double_byte) {
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
      out[i] = e.map->to_utf16[static_cast<unsigned char>(text[i])];
    return true;
  }
  if (text.empty()) return true;
  std::lock_guard<std::mutex> lock(Cache().mutex);
  ucnv_reset(e.converter);
  // A double-byte page never yields more units than bytes, except a few
  // four-byte pages (GB 18030) that yield at most two units per four bytes.
  out.resize(text.size() + 2);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(e.converter, reinterpret_cast<UChar*>(out.data()),
                            static_cast<int32_t>(out.size()), text.data(),
                            static_cast<int32_t>(text.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<size_t>(n) + 1);
    err = U_ZERO_ERROR;
    ucnv_reset(e.converter);
    n = ucnv_toUChars(e.converter, reinterpret_cast<UChar*>(out.data()),
                      static_cast<int32_t>(out.size()), text.data(),
                      static_cast<int32_t>(text.size()), &err);
  }
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(n));
  return true;
}

bool Utf16ToCodePage(uint16_t code_page, std::u16string_view text, std::string& out) {
  out.clear();
  const ConverterEntry& e = Entry(code_page);
  if (!e.converter) return false;
  if (text.empty()) return true;
  std::lock_guard<std::mutex> lock(Cache().mutex);
  ucnv_reset(e.converter);
  const size_t cap = text.size() * static_cast<size_t>(ucnv_getMaxCharSize(e.converter)) + 4;
  out.resize(cap);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(e.converter, out.data(), static_cast<int32_t>(cap),
                              reinterpret_cast<const UChar*>(text.data()),
                              static_cast<int32_t>(text.size()), &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(n));
  return true;
}

// ---- UTF-8 --------------------------------------------------------------------

bool IsValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    if (DecodeOne(s, n, i) < 0) return false;
  }
  return true;
}

bool DecodeUtf8(std::string_view text, std::u16string& out, size_t* incomplete_tail) {
  out.clear();
  if (incomplete_tail) *incomplete_tail = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  out.resize(n);  // never more units than bytes
  char16_t* w = out.data();
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    if (i + 8 <= n) {
      uint64_t block;
      std::memcpy(&block, s + i, 8);
      if ((block & 0x8080808080808080ull) == 0) {
        for (int k = 0; k < 8; ++k) w[k] = s[i + k];
        w += 8;
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      *w++ = s[i++];
      continue;
    }
    const int32_t cp = DecodeOne(s, n, i);
    if (cp == -2 && incomplete_tail) {
      *incomplete_tail = n - i;
      break;
    }
    if (cp < 0) {
      out.clear();
      return false;
    }
    if (cp < 0x10000) {
      *w++ = static_cast<char16_t>(cp);
    } else {
      const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      *w++ = static_cast<char16_t>(0xD800 + (v >> 10));
      *w++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  out.resize(static_cast<size_t>(w - out.data()));
  return true;
}

bool Utf8OrCodePageToUtf16(std::string_view text, uint16_t code_page, std::u16string& out,
                           bool* was_utf8) {
  if (was_utf8) *was_utf8 = false;
  std::string_view body = text;
  if (IsUTF8Signature(text.data(), text.size())) body.remove_prefix(3);
  if (DecodeUtf8(body, out)) {
    if (was_utf8) *was_utf8 = true;
    return true;
  }
  return CodePageToUtf16(code_page, text, out);
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    int32_t cp = DecodeOne(s, n, i);
    if (cp < 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    AppendCodePoint(out, static_cast<uint32_t>(cp));
  }
  return out;
}

// ---- precomposition -------------------------------------------------------------

size_t Precompose(const char16_t* text, size_t count, char16_t* out) {
  return Precompose(text, count, out, nullptr);
}

size_t Precompose(const char16_t* text, size_t count, char16_t* out,
                  std::vector<std::pair<size_t, size_t>>* taken_out) {
  if (!text || count == 0) return 0;
  const icu::Normalizer2* nfc = Nfc();
  if (!nfc) {
    if (out != text)
      for (size_t i = 0; i < count; ++i) out[i] = text[i];
    return count;
  }
  size_t r = 0, w = 0;
  bool have_starter = false;
  size_t starter_w = 0;
  int starter_len = 0;
  UChar32 starter_cp = 0;
  bool adjacent = false;  // nothing kept between the starter and here
  uint8_t prev_cc = 0;    // combining class of the last character kept after it
  while (r < count) {
    UChar32 c = text[r];
    int len = 1;
    if (U16_IS_LEAD(c) && r + 1 < count && U16_IS_TRAIL(text[r + 1])) {
      c = U16_GET_SUPPLEMENTARY(c, text[r + 1]);
      len = 2;
    }
    // Below U+0300 every character is a starter that combines with nothing
    // before it.
    if (c < 0x300) {
      have_starter = true;
      starter_w = w;
      starter_len = 1;
      starter_cp = c;
      adjacent = true;
      prev_cc = 0;
      out[w++] = text[r++];
      continue;
    }
    const uint8_t cc = nfc->getCombiningClass(c);
    if (have_starter && (adjacent || (prev_cc != 0 && prev_cc < cc)) &&
        !(cc == 0 && nfc->hasBoundaryBefore(c))) {
      UChar32 composite = nfc->composePair(starter_cp, c);
      if (composite >= 0 && U16_LENGTH(composite) == starter_len) {
        if (starter_len == 1) {
          out[starter_w] = static_cast<char16_t>(composite);
        } else {
          out[starter_w] = U16_LEAD(composite);
          out[starter_w + 1] = U16_TRAIL(composite);
        }
        starter_cp = composite;
        if (taken_out) {
          if (!taken_out->empty() && taken_out->back().first == w) taken_out->back().second += len;
          else taken_out->emplace_back(w, len);
        }
        r += len;
        continue;
      }
    }
    if (cc == 0) {
      have_starter = true;
      starter_w = w;
      starter_len = len;
      starter_cp = c;
      adjacent = true;
      prev_cc = 0;
    } else {
      adjacent = false;
      prev_cc = cc;
    }
    for (int k = 0; k < len; ++k) out[w++] = text[r + k];
    r += len;
  }
  return w;
}

std::u16string Precomposed(std::u16string_view text) {
  std::u16string out(text);
  out.resize(Precompose(out.data(), out.size(), out.data()));
  return out;
}

// ---- UTF-16 detection and byte order ---------------------------------------------

bool IsTextUnicode(const void* bytes, size_t byte_count) {
  if (!bytes || byte_count < 2 || (byte_count & 1)) return false;
  const auto* b = static_cast<const unsigned char*>(bytes);
  const size_t units = std::min<size_t>(byte_count, 65536) / 2;
  // A yes needs a unit below U+0100, whose high byte is zero: a window with
  // no zero byte (8-bit and UTF-8 text as a rule) is a no at once.
  if (std::memchr(b, 0, units * 2) == nullptr) return false;
  size_t low = 0, zero_low = 0;
  size_t i = 0;
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Eight units a step while no surrogate comes (the units of a step are
  // then independent: any refused unit refuses the text, and the rest only
  // count); from the first step with a surrogate on, one at a time. An 8-bit
  // text is read over its whole window, so this is a text's cost: the
  // counts are kept per lane (a lane sees at most 4,096 units of the
  // window) and added up once, with no bit count per step.
  __m128i low_lanes_seen = _mm_setzero_si128(), zero_low_lanes_seen = _mm_setzero_si128();
  const auto lane_sum = [](__m128i counts) {
    const __m128i pairs = _mm_madd_epi16(counts, _mm_set1_epi16(1));
    const __m128i two = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4E));
    return static_cast<size_t>(_mm_cvtsi128_si32(_mm_add_epi32(two, _mm_shuffle_epi32(two, 0xB1))));
  };
  for (; i + 8 <= units; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * i));
    const auto is = [&](uint16_t x) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(x))); };
    const auto masked = [&](uint16_t m, uint16_t x) {
      return _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(m))), _mm_set1_epi16(static_cast<short>(x)));
    };
    if (_mm_movemask_epi8(masked(0xF800, 0xD800)) != 0) break;
    const __m128i control = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(is(0x09), is(0x0A)), _mm_or_si128(is(0x0C), is(0x0D))),
                                             masked(0xFFE0, 0));  // 0 among them
    const __m128i refused = _mm_or_si128(control, _mm_or_si128(is(0xFFFE), is(0xFFFF)));
    if (_mm_movemask_epi8(refused) != 0) return false;
    const __m128i low_lanes = masked(0xFF00, 0);
    const __m128i zero_low_lanes = _mm_andnot_si128(low_lanes, masked(0x00FF, 0));
    // A lane that matches is all ones: taking it away adds one.
    low_lanes_seen = _mm_sub_epi16(low_lanes_seen, low_lanes);
    zero_low_lanes_seen = _mm_sub_epi16(zero_low_lanes_seen, zero_low_lanes);
  }
  low = lane_sum(low_lanes_seen);
  zero_low = lane_sum(zero_low_lanes_seen);
#endif
  for (; i < units; ++i) {
    const uint16_t u = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    if (u == 0 || u == 0xFFFE || u == 0xFFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == units) break;  // cut off by the window
      const uint16_t t = static_cast<uint16_t>(b[2 * i + 2] | (b[2 * i + 3] << 8));
      if (t < 0xDC00 || t > 0xDFFF) return false;
      ++i;
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0C && u != 0x0D) return false;
    if (u < 0x100)
      ++low;
    else if ((u & 0xFF) == 0)
      ++zero_low;
  }
  return low > 0 && low > zero_low && low * 100 >= units;
}

void SwapUtf16Bytes(char16_t* text, size_t count) {
  if (!text) return;
  for (size_t i = 0; i < count; ++i)
    text[i] = static_cast<char16_t>((text[i] >> 8) | (text[i] << 8));
}

void SwapUtf16Bytes(void* bytes, size_t byte_count) {
  if (!bytes) return;
  auto* b = static_cast<unsigned char*>(bytes);
  for (size_t i = 0; i + 1 < byte_count; i += 2) std::swap(b[i], b[i + 1]);
}

bool UnicodeSigned(const void* bytes, size_t byte_count) {
  if (!bytes || byte_count < 2) return false;
  const auto* b = static_cast<const unsigned char*>(bytes);
  return (b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF);
}

bool UnicodeByteReversed(const void* bytes, size_t byte_count) {
  if (!bytes || byte_count < 2) return false;
  const auto* b = static_cast<const unsigned char*>(bytes);
  return b[0] == 0xFE && b[1] == 0xFF;
}

bool IsUTF8Signature(const void* bytes, size_t byte_count) {
  if (!bytes || byte_count < 3) return false;
  const auto* b = static_cast<const unsigned char*>(bytes);
  return b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
}

}  // namespace qs::rt
