// Locale services over ICU. Every cache of this file is per thread (the
// libraries run on the caller's thread, but test programs and hosts may use
// several); code pages come from the runtime's one shared cache of converters
// and byte maps (encodings.h).
#include "platform/locale.h"

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/cpu_features.h"
#include "platform/encodings.h"

namespace qs::rt {
namespace {

// ---------------------------------------------------------------- LCIDs

uint32_t LcidOfIcuName(const std::string& name) {
  if (name.empty()) return 0;
  return uloc_getLCID(name.c_str());
}

uint32_t LcidOfPosixName(std::string name) {
  // "tr_TR.UTF-8@euro" -> "tr_TR"
  size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  if (name.empty() || name == "C" || name == "POSIX") return kDefaultLCID;
  uint32_t lcid = LcidOfIcuName(name);
  if (lcid != 0 && (lcid >> 10) == 0) {
    // A bare language ("tr") gives a neutral LCID: take the likely country.
    char likely[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode err = U_ZERO_ERROR;
    uloc_addLikelySubtags(name.c_str(), likely, sizeof likely - 1, &err);
    if (U_SUCCESS(err)) {
      char lang[ULOC_LANG_CAPACITY] = {}, country[ULOC_COUNTRY_CAPACITY] = {};
      UErrorCode e1 = U_ZERO_ERROR, e2 = U_ZERO_ERROR;
      uloc_getLanguage(likely, lang, sizeof lang - 1, &e1);
      uloc_getCountry(likely, country, sizeof country - 1, &e2);
      uint32_t specific = 0;
      if (U_SUCCESS(e1) && U_SUCCESS(e2) && country[0] != 0)
        specific = LcidOfIcuName(std::string(lang) + "_" + country);
      if (specific == 0) specific = LcidOfIcuName(likely);
      if (specific != 0) lcid = specific;
    }
  }
  return lcid != 0 ? lcid : kDefaultLCID;
}

// ---------------------------------------------------------------- code pages

// The code page that locale services convert with, from the runtime's one
// cache of converters and byte maps: 0 is the system ANSI code page, and a
// page that ICU does not open as "windows-NNNN" is 1252.
const CodePageMap& LocaleCodePage(uint32_t code_page) {
  if (code_page == 0) code_page = SystemAnsiCodePage();
  const CodePageMap* map =
      code_page <= 0xFFFF ? WindowsCodePageMap(static_cast<uint16_t>(code_page)) : nullptr;
  return map ? *map : *WindowsCodePageMap(1252);
}

// What a byte of a single-byte page gives alone. Where the page decodes a
// byte other than 0x1A to U+001A (0x7F of the DOS pages), these services
// give U+FFFD, as for a byte that gives nothing.
inline char16_t DecodeByte(const CodePageMap& cp, unsigned char b) {
  char16_t u = cp.to_utf16[b];
  return (u == 0x1A && b != 0x1A) ? u'\uFFFD' : u;
}

bool AllAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

bool AllAscii(std::u16string_view s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// ---------------------------------------------------------------- casing

// Languages whose upper-casing of a single code point differs from the root.
std::string CasingLanguage(uint32_t lcid) {
  std::string loc = IcuLocaleForLCID(lcid);
  char lang[ULOC_LANG_CAPACITY] = {};
  UErrorCode err = U_ZERO_ERROR;
  uloc_getLanguage(loc.c_str(), lang, sizeof lang - 1, &err);
  std::string l = U_SUCCESS(err) ? lang : "";
  if (l == "tr" || l == "az" || l == "el" || l == "lt") return l;
  return "";
}

// Upper case of one code point, 1:1 in code units: the locale's full mapping
// when it yields one code point of the same length, else the simple mapping
// when that keeps the length, else the code point itself.
UChar32 UpperOne(UChar32 c, const char* lang) {
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, c);
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToUpper(dst, 8, src, src_len, lang, &err);
  if (U_SUCCESS(err) && n == src_len) {
    UChar32 r;
    int32_t i = 0;
    U16_NEXT(dst, i, n, r);
    if (i == n) return r;
  }
  UChar32 simple = u_toupper(c);
  if (U16_LENGTH(simple) == src_len) return simple;
  return c;
}

struct CaseTable {
  std::string lang;
  std::array<char16_t, 65536> upper{};
  bool ascii_plain = false;  // ASCII maps a-z to A-Z and keeps the rest
};

// True when the first 128 entries of a casing table map a-z to A-Z and every
// other ASCII code to itself: runs of ASCII text may then be upper-cased by
// arithmetic (not so for Turkish, whose "i" becomes a non-ASCII letter).
template <class Table>
bool AsciiPlain(const Table& upper) {
  for (unsigned c = 0; c < 128; ++c) {
    const unsigned want = (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (static_cast<unsigned>(upper[c]) != want) return false;
  }
  return true;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QS_UPPER_ASCII_AVX512 1
// Runs of 32 ASCII units from i upper-cased by arithmetic (a-z to A-Z);
// stops before the first run that holds another unit or is shorter, and
// returns where.
__attribute__((target("avx512f,avx512bw"))) size_t UpperAsciiRuns512(char16_t* text, size_t i, size_t length) {
  const __m512i high = _mm512_set1_epi16(static_cast<short>(0xFF80));
  const __m512i a = _mm512_set1_epi16('a'), z = _mm512_set1_epi16('z'), gap = _mm512_set1_epi16(0x20);
  for (; i + 32 <= length; i += 32) {
    const __m512i v = _mm512_loadu_si512(text + i);
    if (_mm512_test_epi16_mask(v, high) != 0) break;
    const __mmask32 lower = _mm512_cmpge_epu16_mask(v, a) & _mm512_cmple_epu16_mask(v, z);
    _mm512_storeu_si512(text + i, _mm512_mask_sub_epi16(v, lower, v, gap));
  }
  return i;
}

#endif

#if defined(__SSE2__)
// Lanes of v (16-bit, all below 0x80) that hold a-z, upper-cased.
inline __m128i UpperAscii16(__m128i v) {
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16('a' - 1)),
                                      _mm_cmplt_epi16(v, _mm_set1_epi16('z' + 1)));
  return _mm_sub_epi16(v, _mm_and_si128(lower, _mm_set1_epi16(0x20)));
}
// The same for 8-bit lanes (all below 0x80).
inline __m128i UpperAscii8(__m128i v) {
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
  return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}
#endif

const CaseTable& GetCaseTable(uint32_t lcid) {
  thread_local std::unordered_map<uint32_t, const CaseTable*> by_lcid;
  thread_local std::unordered_map<std::string, std::unique_ptr<CaseTable>> by_lang;
  auto hit = by_lcid.find(lcid);
  if (hit != by_lcid.end()) return *hit->second;
  std::string lang = CasingLanguage(lcid);
  auto it = by_lang.find(lang);
  if (it == by_lang.end()) {
    auto t = std::make_unique<CaseTable>();
    t->lang = lang;
    for (uint32_t c = 0; c < 65536; ++c) {
      if (U16_IS_SURROGATE(c))
        t->upper[c] = static_cast<char16_t>(c);
      else
        t->upper[c] = static_cast<char16_t>(UpperOne(static_cast<UChar32>(c), lang.c_str()));
    }
    t->ascii_plain = AsciiPlain(t->upper);
    it = by_lang.emplace(lang, std::move(t)).first;
  }
  by_lcid.emplace(lcid, it->second.get());
  return *it->second;
}

// The byte-for-byte upper-casing of a single-byte code page under a locale.
struct AnsiCaseTable {
  std::array<unsigned char, 256> upper{};
  bool ascii_plain = false;  // bytes below 0x80 are cased as ASCII
};

const AnsiCaseTable& GetAnsiCaseTable(uint32_t lcid, const CodePageMap& cp) {
  thread_local std::unordered_map<uint64_t, std::unique_ptr<AnsiCaseTable>> cache;
  const CaseTable& ct = GetCaseTable(lcid);
  // Key: code page and the casing table (tables live as long as the thread).
  uint64_t key = (static_cast<uint64_t>(cp.code_page) << 32) ^ reinterpret_cast<uintptr_t>(&ct);
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  auto t = std::make_unique<AnsiCaseTable>();
  std::string out;
  for (int b = 0; b < 256; ++b) {
    t->upper[b] = static_cast<unsigned char>(b);
    char16_t u = DecodeByte(cp, static_cast<unsigned char>(b));
    if (u == u'\uFFFD') continue;
    char16_t up = ct.upper[u];
    if (up == u) continue;
    if (!Utf16ToCodePage(cp.code_page, std::u16string_view(&up, 1), out) || out.size() != 1) continue;
    unsigned char ub = static_cast<unsigned char>(out[0]);
    if (DecodeByte(cp, ub) != up) continue;  // no exact single-byte form
    t->upper[b] = ub;
  }
  t->ascii_plain = AsciiPlain(t->upper);
  const AnsiCaseTable& ref = *t;
  cache.emplace(key, std::move(t));
  return ref;
}

// ---------------------------------------------------------------- collators

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

UCollator* GetCollator(uint32_t lcid) {
  thread_local std::unordered_map<uint32_t, std::unique_ptr<UCollator, CollatorCloser>> cache;
  auto it = cache.find(lcid);
  if (it != cache.end()) return it->second.get();
  UErrorCode err = U_ZERO_ERROR;
  UCollator* c = ucol_open(IcuLocaleForLCID(lcid).c_str(), &err);
  if (U_FAILURE(err)) {
    if (c) ucol_close(c);
    err = U_ZERO_ERROR;
    c = ucol_open("", &err);
    if (U_FAILURE(err)) {
      if (c) ucol_close(c);
      c = nullptr;
    }
  }
  cache.emplace(lcid, std::unique_ptr<UCollator, CollatorCloser>(c));
  return c;
}

int CompareCodeUnits(std::u16string_view a, std::u16string_view b) {
  int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------- LCIDs

uint32_t SystemDefaultLCID() {
  const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* v : vars) {
    const char* value = std::getenv(v);
    if (value != nullptr && value[0] != 0) {
      thread_local std::string last_name;
      thread_local uint32_t last_lcid = 0;
      if (last_lcid == 0 || last_name != value) {
        last_name = value;
        last_lcid = LcidOfPosixName(last_name);
      }
      return last_lcid;
    }
  }
  return kDefaultLCID;
}

uint32_t AnsiCodePageForLCID(uint32_t lcid) {
  uint32_t lang_id = lcid & 0xFFFF;
  switch (lang_id & 0x3FF) {
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24: case 0x42:
      return 1250;
    case 0x1A:  // Croatian, Serbian, Bosnian: Cyrillic sublanguages use 1251
      switch (lang_id) {
        case 0x0C1A: case 0x1C1A: case 0x201A: case 0x281A: case 0x301A: case 0x6C1A: case 0x641A:
          return 1251;
        default:
          return 1250;
      }
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x28: case 0x2F: case 0x3F: case 0x40:
    case 0x44: case 0x50: case 0x6D: case 0x85:
      return 1251;
    case 0x2C:  // Azeri
    case 0x43:  // Uzbek
      return (lang_id >> 10) == 2 ? 1251 : 1254;
    case 0x08:
      return 1253;
    case 0x1F:
      return 1254;
    case 0x0D: case 0x3D:
      return 1255;
    case 0x01: case 0x20: case 0x29: case 0x63: case 0x80: case 0x8C: case 0x92:
      return 1256;
    case 0x25: case 0x26: case 0x27:
      return 1257;
    case 0x2A:
      return 1258;
    case 0x1E:
      return 874;
    case 0x11:
      return 932;
    case 0x04:
      switch (lang_id) {
        case 0x0404: case 0x0C04: case 0x1404: case 0x7C04:
          return 950;
        default:
          return 936;
      }
    case 0x12:
      return 949;
    default:
      return 1252;
  }
}

uint32_t SystemAnsiCodePage() { return AnsiCodePageForLCID(SystemDefaultLCID()); }

std::string IcuLocaleForLCID(uint32_t lcid) {
  thread_local std::unordered_map<uint32_t, std::string> cache;
  auto it = cache.find(lcid);
  if (it != cache.end()) return it->second;
  char buf[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(lcid, buf, sizeof buf - 1, &err);
  std::string result;
  if (U_SUCCESS(err) && n > 0) result.assign(buf, static_cast<size_t>(n));
  cache.emplace(lcid, result);
  return result;
}

std::u16string EnglishLanguageName(uint32_t lcid) {
  std::string loc = IcuLocaleForLCID(lcid);
  if (loc.empty()) return {};
  UChar buf[128] = {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = uloc_getDisplayLanguage(loc.c_str(), "en", buf, 127, &err);
  if (U_FAILURE(err) || n <= 0) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n));
}

// ---------------------------------------------------------------- collation

int CompareWithLocale(uint32_t lcid, std::u16string_view a, std::u16string_view b) {
  UCollator* c = GetCollator(lcid);
  if (c != nullptr && a.size() <= INT32_MAX && b.size() <= INT32_MAX) {
    UCollationResult r =
        ucol_strcoll(c, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                     reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
    if (r == UCOL_LESS) return -1;
    if (r == UCOL_GREATER) return 1;
  }
  return CompareCodeUnits(a, b);
}

void AppendCollationKey(uint32_t lcid, std::u16string_view text, std::string& key) {
  UCollator* c = GetCollator(lcid);
  if (c != nullptr && text.size() <= INT32_MAX) {
    const auto* src = reinterpret_cast<const UChar*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // Most keys fit the buffer on the stack; a longer one is made again in
    // a buffer of the length ICU asked for.
    uint8_t buf[512];
    const int32_t need = ucol_getSortKey(c, src, length, buf, sizeof buf);
    if (need > 0 && need <= static_cast<int32_t>(sizeof buf)) {
      key.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(need));
    } else if (need > 0) {
      std::vector<uint8_t> big(static_cast<size_t>(need));
      ucol_getSortKey(c, src, length, big.data(), need);
      key.append(reinterpret_cast<const char*>(big.data()), big.size());
    }
  }
  const size_t at = key.size();
  key.resize(at + 2 * text.size());
  char* out = key.data() + at;
  for (char16_t u : text) {
    *out++ = static_cast<char>(u >> 8);
    *out++ = static_cast<char>(u & 0xFF);
  }
}

std::string CollationKey(uint32_t lcid, std::u16string_view text) {
  std::string key;
  AppendCollationKey(lcid, text, key);
  return key;
}

// ---------------------------------------------------------------- casing

void UpperCaseInPlace(uint32_t lcid, char16_t* text, size_t length) {
  if (text == nullptr || length == 0) return;
  const CaseTable& t = GetCaseTable(lcid);
  size_t i = 0;
#if defined(QS_UPPER_ASCII_AVX512)
  const bool wide_runs = t.ascii_plain && HasWideVectors();
  size_t next_try = 0;  // after a try that finds no run of 32, 256 units on
#endif
  while (i < length) {
#if defined(__SSE2__)
    // Blocks of sixteen, then eight, ASCII units by arithmetic; a block
    // holding anything else goes unit by unit through the table.
    if (t.ascii_plain) {
#if defined(QS_UPPER_ASCII_AVX512)
      if (wide_runs && i >= next_try) {
        const size_t from = i;
        i = UpperAsciiRuns512(text, i, length);
        if (i == from) next_try = i + 256;
      }
#endif
      const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
      for (; i + 16 <= length; i += 16) {
        auto* at = reinterpret_cast<__m128i*>(text + i);
        const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) != 0xFFFF)
          break;
        _mm_storeu_si128(at, UpperAscii16(a));
        _mm_storeu_si128(at + 1, UpperAscii16(b));
      }
      for (; i + 8 <= length; i += 8) {
        auto* at = reinterpret_cast<__m128i*>(text + i);
        const __m128i v = _mm_loadu_si128(at);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF) break;
        _mm_storeu_si128(at, UpperAscii16(v));
      }
    }
#endif
    // A surrogate pair may end one unit past the block.
    for (const size_t stop = std::min(length, i + 8); i < stop; ++i) {
      const char16_t c = text[i];
      if (U16_IS_LEAD(c) && i + 1 < length && U16_IS_TRAIL(text[i + 1])) {
        const UChar32 cp = U16_GET_SUPPLEMENTARY(c, text[i + 1]);
        const UChar32 up = UpperOne(cp, t.lang.c_str());
        if (up != cp && U16_LENGTH(up) == 2) {
          text[i] = U16_LEAD(up);
          text[i + 1] = U16_TRAIL(up);
        }
        ++i;
        continue;
      }
      text[i] = t.upper[c];
    }
  }
}

std::u16string UpperCased(uint32_t lcid, std::u16string_view text) {
  std::u16string s(text);
  UpperCaseInPlace(lcid, s.data(), s.size());
  return s;
}

void UpperCaseAnsiInPlace(uint32_t lcid, uint32_t code_page, char* text, size_t length) {
  if (text == nullptr || length == 0) return;
  const CodePageMap& cp = LocaleCodePage(code_page);
  if (!cp.double_byte) {
    const AnsiCaseTable& t = GetAnsiCaseTable(lcid, cp);
    size_t i = 0;
#if defined(__SSE2__)
    // Blocks of sixteen ASCII bytes by arithmetic, the rest through the table.
    if (t.ascii_plain) {
      for (; i + 16 <= length; i += 16) {
        auto* at = reinterpret_cast<__m128i*>(text + i);
        const __m128i v = _mm_loadu_si128(at);
        if (_mm_movemask_epi8(v) == 0) {
          _mm_storeu_si128(at, UpperAscii8(v));
        } else {
          for (size_t k = i; k < i + 16; ++k) text[k] = static_cast<char>(t.upper[static_cast<unsigned char>(text[k])]);
        }
      }
    }
#endif
    for (; i < length; ++i)
      text[i] = static_cast<char>(t.upper[static_cast<unsigned char>(text[i])]);
    return;
  }
  // Multi-byte code page: decode with source offsets, upper-case each code
  // point and write it back only where its encoding has the same byte length.
  if (length > static_cast<size_t>(INT32_MAX / 2)) return;
  const CaseTable& ct = GetCaseTable(lcid);
  UseCodePageConverter(cp.code_page, [&](UConverter* conv) {
    std::vector<UChar> wide(length + 1);
    std::vector<int32_t> offsets(length + 1);
    UChar* target = wide.data();
    const char* source = text;
    int32_t* off = offsets.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &target, wide.data() + wide.size(), &source, text + length, off, true, &err);
    if (U_FAILURE(err)) return;
    int32_t n = static_cast<int32_t>(target - wide.data());
    int32_t i = 0;
    while (i < n) {
      int32_t start = i;
      UChar32 c;
      U16_NEXT(wide.data(), i, n, c);
      if (offsets[start] < 0) continue;
      UChar32 up = (c <= 0xFFFF) ? ct.upper[c] : UpperOne(c, ct.lang.c_str());
      if (up == c) continue;
      size_t src_begin = static_cast<size_t>(offsets[start]);
      size_t src_end = length;
      for (int32_t k = i; k < n; ++k) {
        if (offsets[k] >= 0) {
          src_end = static_cast<size_t>(offsets[k]);
          break;
        }
      }
      if (src_end <= src_begin) continue;
      UChar upw[2];
      int32_t upn = 0;
      U16_APPEND_UNSAFE(upw, upn, up);
      char out[8];
      UErrorCode e2 = U_ZERO_ERROR;
      ucnv_reset(conv);
      int32_t bn = ucnv_fromUChars(conv, out, 8, upw, upn, &e2);
      if (U_FAILURE(e2) || static_cast<size_t>(bn) != src_end - src_begin) continue;
      if (bn == 1 && out[0] == '?' && up != u'?') continue;  // not representable
      std::memcpy(text + src_begin, out, static_cast<size_t>(bn));
    }
  });
}

std::string UpperCasedAnsi(uint32_t lcid, uint32_t code_page, std::string_view text) {
  std::string s(text);
  UpperCaseAnsiInPlace(lcid, code_page, s.data(), s.size());
  return s;
}

// ---------------------------------------------------------------- conversion

std::u16string CodePageToUtf16(uint32_t code_page, std::string_view bytes) {
  std::u16string out;
  if (bytes.empty()) return out;
  if (AllAscii(bytes)) {
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<char16_t>(bytes[i]);
    return out;
  }
  const CodePageMap& cp = LocaleCodePage(code_page);
  if (!cp.double_byte) {
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = DecodeByte(cp, static_cast<unsigned char>(bytes[i]));
    return out;
  }
  if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) return out;
  CodePageToUtf16(cp.code_page, bytes, out);  // empty when the bytes do not convert
  return out;
}

std::string Utf16ToCodePage(uint32_t code_page, std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  if (AllAscii(text)) {
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
    return out;
  }
  if (text.size() > static_cast<size_t>(INT32_MAX / 4)) return out;
  Utf16ToCodePage(LocaleCodePage(code_page).code_page, text, out);  // empty when it fails
  return out;
}

}  // namespace qs::rt
