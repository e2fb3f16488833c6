// The reader's pre-processing pipeline on a classified chunk: whole-text
// criteria, parts of texts, the header cut, text markers, multi-word-unit
// spans, tag-file tags, translation tags, unwanted tags, allowed in-word
// characters and mid-word punctuation; and the word-level routines the
// derived readers call (cutting words that begin in lower case,
// upper-casing the chunk).
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QS_CANDIDATES_512 1
#endif

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/BufferProcessor.h"
#include "engine/SmallRoutines.h"
#include "reader/TagHandler.h"
#include "reader/PartCuts.h"
#include "reader/TextBlanking.h"
#include "reader/UnitScan.h"
#include "platform/char_kinds.h"
#include "platform/cpu_features.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

constexpr uint16_t kAlphaOrDigit = rt::C1_ALPHA | rt::C1_DIGIT;

// Calls f with the chunk text as char16_t* or char*.
template <class F>
auto WithText(bool wide, void* text, F&& f) {
  return wide ? f(static_cast<char16_t*>(text)) : f(static_cast<char*>(text));
}

inline char16_t UnitOf(char c) { return static_cast<unsigned char>(c); }

inline char16_t UnitOf(char16_t c) { return c; }

#if defined(QS_CANDIDATES_512)
#define QS_WIDE __attribute__((target("avx512f,avx512bw")))
// 32 text units from i as 16-bit lanes.
QS_WIDE inline __m512i LoadUnits512(const char16_t* t, size_t i) { return _mm512_loadu_si512(t + i); }
QS_WIDE inline __m512i LoadUnits512(const char* t, size_t i) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i)));
}
QS_WIDE inline __m512i LoadKinds512(const uint16_t* kinds, size_t i) { return _mm512_loadu_si512(kinds + i); }
QS_WIDE inline __mmask32 AnyOf512(__m512i v, uint16_t bits) {
  return _mm512_test_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(bits)));
}
QS_WIDE inline __mmask32 NoneOf512(__m512i v, uint16_t bits) {
  return _mm512_testn_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(bits)));
}

// ForCandidates' steps of 32 positions, while 1 <= i, i + 32 <= to and
// i + 33 <= count: mask(i) has a bit at least wherever f can act in
// i..i+31 (it may read kinds i-1 .. i+32 and units i .. i+31), also after f
// has acted on the positions before. Returns where it stopped.
template <class Mask, class F>
QS_WIDE size_t ForCandidates512(const uint16_t* kinds, size_t count, size_t i, size_t to, uint16_t filter,
                                const Mask& mask, F& f) {
  for (; i + 32 <= to && i + 33 <= count; i += 32) {
    unit_scan::StreamAhead(mask.t, kinds, i);
    for (uint32_t bits = mask(i); bits != 0; bits &= bits - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
      if (kinds[at] & filter) f(at);
    }
  }
  return i;
}
#endif

// Calls f(i) for each i in from..to-1 whose kind has a bit of `filter`, in
// order; f may change kinds at i. Where SSE2 serves, stretches at
// 1 <= i, i + 9 <= count are narrowed first: none32(i) true says that f
// acts nowhere in i..i+31 (it may read up to unit or kind i+32), and
// lanes(i) gives a vector whose lanes are 0xFFFF at least wherever f can act
// in i..i+7 (it may read kinds i-1 .. i+8). So stretches of letters and
// spaces cost a test or two. wide(i, f) may first take steps of its own from
// i and returns where it stopped (ForCandidates512).
template <class None32, class Lanes, class Wide, class F>
void ForCandidates(const uint16_t* kinds, size_t count, size_t from, size_t to, uint16_t filter, None32&& none32,
                   Lanes&& lanes, Wide&& wide, F&& f) {
  if (from >= to) return;
  if (from == 0 && (kinds[0] & filter)) f(size_t{0});
  size_t i = std::max<size_t>(from, 1);
  i = wide(i, f);
#if defined(__SSE2__)
  while (i + 8 <= to && i + 9 <= count) {
    if (i + 32 <= to && i + 33 <= count && none32(i)) {
      i += 32;
      continue;
    }
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(lanes(i))) & 0x5555u;
    while (bits != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(bits)) / 2;
      if (kinds[at] & filter) f(at);
      bits &= bits - 1;
    }
    i += 8;
  }
#else
  (void)none32;
  (void)lanes;
#endif
  for (; i < to; ++i)
    if (kinds[i] & filter) f(i);
}

#if defined(__SSE2__)
inline __m128i LoadKinds(const uint16_t* kinds, size_t i) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + i));
}
// Lanes where v has none of `bits`.
inline __m128i NoneOf(__m128i v, uint16_t bits) {
  return _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(bits))), _mm_setzero_si128());
}
// Lanes where v has one of `bits` at least.
inline __m128i AnyOf(__m128i v, uint16_t bits) { return _mm_xor_si128(NoneOf(v, bits), _mm_set1_epi16(-1)); }
// Eight text units from i as 16-bit lanes.
inline __m128i LoadUnits(const char16_t* t, size_t i) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
}
inline __m128i LoadUnits(const char* t, size_t i) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + i)), _mm_setzero_si128());
}
#endif

// A chunk is searched in parts of at least this many units.
constexpr size_t kLeastSearchedPart = size_t{1} << 16;

// The first place at or after from where the units of `what` (not empty)
// stand whole before `to`, or kNoUnits: as std::basic_string_view::find
// over t[0..to), with the first unit looked for by a vector scan.
template <class C>
size_t FindUnits(const C* t, size_t from, size_t to, const std::basic_string<C>& what) {
  const size_t n = what.size();
  if (n == 0) return from <= to ? from : kNoUnits;
  if (to < n) return kNoUnits;
  const size_t last = to - n + 1;  // starts before this fit
  while (from < last) {
    const size_t at = n >= 2 ? FindUnitPair(t, from, last, what[0], what[1]) : FindUnit(t, from, last, what[0]);
    if (at == kNoUnits) return kNoUnits;
    if (std::char_traits<C>::compare(t + at + 1, what.data() + 1, n - 1) == 0) return at;
    from = at + 1;
  }
  return kNoUnits;
}

// The alternatives of the end-of-header setting: split at ";", where a ";"
// that is the last character belongs to the last alternative.
std::vector<std::u16string> HeaderAlternatives(const std::u16string& setting) {
  std::vector<std::u16string> out;
  std::u16string cur;
  for (size_t i = 0; i < setting.size(); ++i) {
    const char16_t c = setting[i];
    if (c == u';' && i + 1 < setting.size()) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

// ---- routines on a chunk --------------------------------------------------------------

std::u16string SameTagButSwitchedOff(const std::u16string& tag) {
  const size_t lt = tag.find(u'<');
  if (lt == std::u16string::npos || (lt + 1 < tag.size() && tag[lt + 1] == u'/')) return tag;
  std::u16string off = tag;
  off.insert(lt + 1, 1, u'/');
  return off;
}

namespace {

#if defined(QS_CANDIDATES_512)
// NumberSeparatorsIn's candidates among 32 positions: "." or "," of
// punctuation kind, before an untagged digit, after an untagged digit or
// after punctuation (which the pass may have made a digit).
template <class C>
struct TNumberMask512 {
  const C* t;
  const uint16_t* kinds;
  QS_WIDE uint32_t operator()(size_t i) const {
    const __m512i k = LoadKinds512(kinds, i), p = LoadKinds512(kinds, i - 1), n = LoadKinds512(kinds, i + 1);
    const __mmask32 after = AnyOf512(n, rt::C1_DIGIT) & NoneOf512(n, 0x8800);
    const __mmask32 before = (AnyOf512(p, rt::C1_DIGIT) & NoneOf512(p, 0x8800)) | AnyOf512(p, rt::C1_PUNCT);
    const __mmask32 m = AnyOf512(k, rt::C1_PUNCT) & after & before;
    if (m == 0) return 0;
    const __m512i u = LoadUnits512(t, i);
    return m & (_mm512_cmpeq_epi16_mask(u, _mm512_set1_epi16('.')) | _mm512_cmpeq_epi16_mask(u, _mm512_set1_epi16(',')));
  }
};
#endif

// "." and "," between two untagged digits get the digit kind, for positions
// from..to-1 of a chunk of count characters.
template <class C>
void NumberSeparatorsIn(const C* t, uint16_t* kinds, size_t count, size_t from, size_t to) {
  // A candidate is punctuation before an untagged digit, after an untagged
  // digit or after punctuation (which this pass may have made a digit).
  auto lanes = [&](size_t i) {
#if defined(__SSE2__)
    const __m128i k = LoadKinds(kinds, i), p = LoadKinds(kinds, i - 1), n = LoadKinds(kinds, i + 1);
    const __m128i after = _mm_and_si128(AnyOf(n, rt::C1_DIGIT), NoneOf(n, 0x8800));
    const __m128i before = _mm_or_si128(_mm_and_si128(AnyOf(p, rt::C1_DIGIT), NoneOf(p, 0x8800)), AnyOf(p, rt::C1_PUNCT));
    return _mm_and_si128(AnyOf(k, rt::C1_PUNCT), _mm_and_si128(after, before));
#else
    return i;
#endif
  };
  // No digit after any of 32 positions: no candidate (most text).
  auto none32 = [&](size_t i) {
#if defined(__SSE2__)
    __m128i v = _mm_or_si128(LoadKinds(kinds, i + 1), LoadKinds(kinds, i + 9));
    v = _mm_or_si128(v, _mm_or_si128(LoadKinds(kinds, i + 17), LoadKinds(kinds, i + 25)));
    return _mm_movemask_epi8(NoneOf(v, rt::C1_DIGIT)) == 0xFFFF;
#else
    (void)i;
    return false;
#endif
  };
  // The same candidates 32 at a time, narrowed to "." and ",".
  auto wide = [&](size_t i, auto& f) {
#if defined(QS_CANDIDATES_512)
    if (rt::HasWideVectors()) return ForCandidates512(kinds, count, i, to, rt::C1_PUNCT, TNumberMask512<C>{t, kinds}, f);
#endif
    (void)f;
    return i;
  };
  // "." and "," are punctuation: only punctuation is looked at.
  ForCandidates(kinds, count, from, to, rt::C1_PUNCT, none32, lanes, wide, [&](size_t i) {
    if (i == 0 || i + 1 >= count) return;
    const char16_t c = UnitOf(t[i]);
    if ((c == u'.' || c == u',') && (kinds[i - 1] & rt::C1_DIGIT) && (kinds[i + 1] & rt::C1_DIGIT) &&
        !(kinds[i - 1] & 0x8800) && !(kinds[i + 1] & 0x8800))
      kinds[i] = rt::C1_DIGIT | rt::C1_DEFINED;
  });
}

// The allowed in-word characters of HandleMiddleChars, prepared once for a
// chunk's width and code page.
class TAllowedInWords {
 public:
  TAllowedInWords(const std::u16string& allowed, bool unicode, uint16_t code_page, bool at_end, bool at_start)
      : at_end_(at_end), at_start_(at_start) {
    // 8-bit chunks compare bytes: the allowed characters in the code page.
    if (unicode) {
      units_ = allowed;
    } else {
      for (char b : rt::Utf16ToCodePage(code_page, allowed)) units_.push_back(UnitOf(b));
    }
    // A table for the ASCII range, a short list for the rest; when every
    // allowed character is punctuation only punctuation need be looked at.
    const uint16_t* table_a = unicode ? nullptr : rt::CharKindTableA(code_page);
    bool all_punct = true;
    for (char16_t c : units_) {
      if (c < 128) ascii_[c] = true;
      else others_.push_back(c);
      const uint16_t kind = unicode ? rt::CharKindW(c) : (table_a ? table_a[c] : 0);
      if (!(kind & rt::C1_PUNCT)) all_punct = false;
    }
    filter_ = all_punct ? rt::C1_PUNCT : 0xFFFF;
  }

  // True when the unit is one of the allowed characters (as compared here).
  bool Allows(char16_t c) const {
    return c < 128 ? ascii_[c] : (!others_.empty() && others_.find(c) != std::u16string::npos);
  }

  // Positions from..to-1 of a chunk of count characters.
  template <class C>
  void In(const C* t, uint16_t* kinds, size_t count, size_t from, size_t to) const {
    auto is_word = [&](size_t i) {
      const uint16_t k = kinds[i];
      return (k & kAlphaOrDigit) && !(k & 0x8800);
    };
    // A candidate is one of the allowed units (a short list is compared
    // lane by lane), of the filter's kinds and untagged.
    auto lanes = [&](size_t i) {
#if defined(__SSE2__)
      const __m128i k = LoadKinds(kinds, i);
      __m128i hit = _mm_and_si128(AnyOf(k, filter_), NoneOf(k, 0x8800));
      if (units_.size() <= 16) {
        const __m128i u = LoadUnits(t, i);
        __m128i any = _mm_setzero_si128();
        for (char16_t c : units_)
          any = _mm_or_si128(any, _mm_cmpeq_epi16(u, _mm_set1_epi16(static_cast<short>(c))));
        hit = _mm_and_si128(hit, any);
      }
      return hit;
#else
      return i;
#endif
    };
    // None of 32 units is an allowed one.
    auto none32 = [&](size_t i) {
#if defined(__SSE2__)
      if (units_.size() > 16) return false;
      const __m128i a = LoadUnits(t, i), b = LoadUnits(t, i + 8), c = LoadUnits(t, i + 16), d = LoadUnits(t, i + 24);
      __m128i any = _mm_setzero_si128();
      for (char16_t u : units_) {
        const __m128i x = _mm_set1_epi16(static_cast<short>(u));
        any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, x), _mm_cmpeq_epi16(b, x)),
                                             _mm_or_si128(_mm_cmpeq_epi16(c, x), _mm_cmpeq_epi16(d, x))));
      }
      return _mm_movemask_epi8(any) == 0;
#else
      (void)i;
      return false;
#endif
    };
    auto wide = [&](size_t i, auto& f) {
#if defined(QS_CANDIDATES_512)
      if (units_.size() <= kMostUnitsCompared && rt::HasWideVectors())
        return ForCandidates512(kinds, count, i, to, filter_, TAllowedMask512<C>{t, kinds, this}, f);
#endif
      (void)f;
      return i;
    };
    ForCandidates(kinds, count, from, to, filter_, none32, lanes, wide, [&](size_t i) {
      const char16_t c = UnitOf(t[i]);
      if (c < 128 ? !ascii_[c] : (others_.empty() || others_.find(c) == std::u16string::npos)) return;
      if (kinds[i] & 0x8800) return;  // part of a tag or a marker
      const bool before = i > 0 && is_word(i - 1);
      const bool after = i + 1 < count && is_word(i + 1);
      if (before && after) kinds[i] = rt::C1_DEFINED;
      else if (before && at_end_) kinds[i] = rt::C1_DEFINED;
      else if (after && at_start_) kinds[i] = rt::C1_DEFINED | rt::C1_ALPHA;
    });
  }

 private:
  // Up to this many allowed units are compared lane by lane.
  static constexpr size_t kMostUnitsCompared = 16;
#if defined(QS_CANDIDATES_512)
  // In's candidates among 32 positions: an allowed unit of the filter's
  // kinds, untagged.
  template <class C>
  struct TAllowedMask512 {
    const C* t;
    const uint16_t* kinds;
    const TAllowedInWords* in;
    QS_WIDE uint32_t operator()(size_t i) const {
      const __m512i k = LoadKinds512(kinds, i);
      const __mmask32 m = AnyOf512(k, in->filter_) & NoneOf512(k, 0x8800);
      const __m512i u = LoadUnits512(t, i);
      __mmask32 any = 0;
      for (char16_t c : in->units_) any |= _mm512_cmpeq_epi16_mask(u, _mm512_set1_epi16(static_cast<short>(c)));
      return m & any;
    }
  };
#endif

  std::u16string units_;
  bool ascii_[128] = {};
  std::u16string others_;
  uint16_t filter_ = 0xFFFF;
  bool at_end_, at_start_;
};

}  // namespace

void HandleMiddleCharsInNumbers(bool unicode, uint8_t setting, const void* text, uint16_t* kinds, size_t count) {
  if (!text || !kinds || count < 3 || (setting & 1)) return;
  if (unicode) NumberSeparatorsIn(static_cast<const char16_t*>(text), kinds, count, 0, count);
  else NumberSeparatorsIn(static_cast<const char*>(text), kinds, count, 0, count);
}

void HandleMiddleChars(const void* text, uint16_t* kinds, const std::u16string& allowed, size_t count, bool unicode,
                       bool allow_at_end, bool allow_at_start, uint16_t code_page) {
  if (!text || !kinds || allowed.empty() || count == 0) return;
  const TAllowedInWords in_words(allowed, unicode, code_page, allow_at_end, allow_at_start);
  if (unicode) in_words.In(static_cast<const char16_t*>(text), kinds, count, 0, count);
  else in_words.In(static_cast<const char*>(text), kinds, count, 0, count);
}

namespace {

// The word-character passes (numbers, allowed characters, mid-word
// blanking) over a chunk a stretch at a time. Each pass reads the kinds the
// earlier passes leave one position further on: the second trails the first
// by one position and the blanking trails the second by one, so each sees
// what it would see after the whole of the passes before it. Each pass
// writes only the position it looks at.
template <class C>
class TWordCharacterWalk {
 public:
  TWordCharacterWalk(C* t, uint16_t* kinds, size_t count, const TWordCharacterSettings& s)
      : t_(t),
        kinds_(kinds),
        count_(count),
        numbers_(count >= 3 && !(s.setting & 1)),
        any_allowed_(!s.allowed.empty()),
        in_words_(s.allowed, sizeof(C) == 2, s.code_page, s.at_end, s.at_start) {}
  // Runs the passes on to hi (at least 2, or the count): every position
  // before hi - 2 is then as the passes over the whole chunk leave it (all
  // at the count). They read the kinds and units up to hi.
  void To(size_t hi) {
    hi = std::min(hi, count_);
    const bool last = hi == count_;
    if (hi <= lo_ || (hi < 2 && !last)) return;
    const size_t lo = lo_;
    if (numbers_) NumberSeparatorsIn(t_, kinds_, count_, lo, hi);
    if (any_allowed_) in_words_.In(t_, kinds_, count_, lo == 0 ? 0 : lo - 1, last ? count_ : hi - 1);
    BlankOutMidWordPunctuationIn(t_, kinds_, rt::C1_PUNCT, kAlphaOrDigit, count_, lo < 2 ? 0 : lo - 2,
                                 last ? count_ : hi - 2);
    lo_ = hi;
  }

 private:
  C* t_;
  uint16_t* kinds_;
  size_t count_;
  bool numbers_;
  bool any_allowed_;
  TAllowedInWords in_words_;
  size_t lo_ = 0;  // where the first pass goes on
};

}  // namespace

void PrepareWordCharacters(bool unicode, void* text, uint16_t* kinds, size_t count, uint8_t setting,
                           const std::u16string& allowed, bool allow_at_end, bool allow_at_start,
                           uint16_t code_page, size_t stripe) {
  if (!text || !kinds || count == 0) return;
  stripe = std::max<size_t>(stripe, 2);
  const TWordCharacterSettings s{setting, allowed, allow_at_end, allow_at_start, code_page};
  WithText(unicode, text, [&](auto* t) {
    TWordCharacterWalk walk(t, kinds, count, s);
    for (size_t lo = 0; lo < count; lo += stripe) walk.To(count - lo <= stripe ? count : lo + stripe);
    return 0;
  });
}

int32_t RunChunkPassesInStripes(const TDeferredTagPasses* tags, const TWordCharacterSettings* words, bool upper,
                                uint32_t lcid, char16_t* text, uint16_t* kinds, size_t count, size_t stripe) {
  if (!text || count == 0) return 0;
  if (!kinds) tags = nullptr, words = nullptr;
  std::optional<TDeferredTagWalk<char16_t>> tag_walk;
  if (tags != nullptr && tags->wanted) tag_walk.emplace(*tags, text, kinds, count);
  std::optional<TWordCharacterWalk<char16_t>> word_walk;
  if (words != nullptr) word_walk.emplace(text, kinds, count, *words);
  const size_t lead = tag_walk ? tag_walk->Lead() : 0;
  stripe = std::max(stripe, 4 * (lead + 16));
  size_t upper_done = 0;
  for (size_t hi = 0; hi < count;) {
    hi = count - hi <= stripe ? count : hi + stripe;
    const bool last = hi == count;
    // The tag passes reach hi and finish the positions before tags_done;
    // the word-character passes read one position past where they stop.
    const size_t tags_done = last ? count : hi - lead;
    if (tag_walk) tag_walk->To(tags_done);
    const size_t words_to = last ? count : tags_done - 1;
    if (word_walk) word_walk->To(words_to);
    if (upper) {
      // The word-character passes look up to three positions back; a
      // surrogate pair is upper-cased whole.
      size_t to = last ? count : words_to - 4;
      if (!last && (text[to - 1] & 0xFC00u) == 0xD800u) --to;
      if (to > upper_done) {
        rt::UpperCaseInPlace(lcid, text + upper_done, to - upper_done);
        upper_done = to;
      }
    }
    rt::MaybeYield();
  }
  return tag_walk ? tag_walk->SentenceEnds() : 0;
}

std::vector<size_t> WordCharacterCuts(bool unicode, const void* text, const uint16_t* kinds, size_t count,
                                      const TWordCharacterSettings& s, size_t parts, size_t least) {
  if (!text || !kinds || parts < 2 || count == 0) return {0, count};
  const TAllowedInWords in_words(s.allowed, unicode, s.code_page, s.at_end, s.at_start);
  // A place no pass changes: a white-space unit that is not an allowed
  // character, of no punctuation, tag or marker kind. Each pass changes a
  // position by what stands one position either side of it, so the parts
  // on either side, each holding it, are prepared alike apart or together.
  auto inert = [&](size_t i) {
    if (kinds[i] & (rt::C1_PUNCT | 0x8800)) return false;
    const char16_t c = unicode ? static_cast<const char16_t*>(text)[i] : UnitOf(static_cast<const char*>(text)[i]);
    return (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') && !in_words.Allows(c);
  };
  return PartCuts(count, parts, std::max<size_t>(least, 8), size_t{1} << 16, [&](size_t b, size_t last) {
    while (b < last && !inert(b)) ++b;
    return b;
  });
}

void HandleAllowablesIn(bool unicode, const void* text, uint16_t* kinds, size_t count,
                        const TWordCharacterSettings& s) {
  HandleMiddleCharsInNumbers(unicode, s.setting, text, kinds, count);
  HandleMiddleChars(text, kinds, s.allowed, count, unicode, s.at_end, s.at_start, s.code_page);
}

// ---- the pipeline ----------------------------------------------------------------------

bool TBufferProcessor::PreProcessing(int32_t chunk_index) {
  word_characters_deferred_ = false;
  allowables_deferred_ = false;
  tag_passes_deferred_ = false;
  bool ok = DoPreTagPreProcessing(chunk_index);
  if (!ok || FileHandledInfo.NotWanted) return ok;
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  uint16_t* kinds = fwchar_kinds.data();
  TTextTagHandler* th = fTagHandler;
  const int32_t span = ftag_clearing_max;
  // Section starts are kept at the byte of the file where they begin.
  if (th && Retaining_Section_Starts) th->ChunkPlaces = &chunk_places_;
  struct TPlacesDone {
    TTextTagHandler* th;
    ~TPlacesDone() {
      if (th) th->ChunkPlaces = nullptr;
    }
  } places_done{th};
  if (th) {
    WithText(chunk_wide_, StartOfText, [&](auto* text) {
      if (Removing_unwanted_TagFile_Tags) {
        SetProcessingStage(u"removing unwanted tagfile tags", u"PreProcessing");
        rt::MaybeYield();
        th->CheckBufferForTagFileMarkup(ttho_exclude, false, text, kinds, span, 0, count);
      }
      if ((rt::CurrentTool() == 0 && Retaining_Section_Starts) || (Retaining_TagFileTags && !Retaining_Section_Starts)) {
        SetProcessingStage(u"tags to retain file", u"PreProcessing");
        rt::MaybeYield();
        th->CheckBufferForTagFileMarkup(ttho_keep, Retaining_Section_Starts, text, kinds, span, 0, count);
      }
      if (Translating_Tags) {
        SetProcessingStage(u"translation tags", u"PreProcessing");
        rt::MaybeYield();
        th->CheckBufferForTranslationTags(text, kinds, count);
      }
      const settings::TIgnore_tag_type& pairs = th->UnwantedTags();
      if ((Removing_IgnoreTags || Marking_IgnoreTags) && !tag_passes_deferred_) {
        SetProcessingStage(Removing_IgnoreTags ? u"removing default tags" : u"marking unwanted tags", u"PreProcessing");
        rt::MaybeYield();
        // A large chunk's tags are looked for in parts on the reader's helpers.
        const TTextTagHandler::TPartRunner run = [this](size_t n, const std::function<void(size_t)>& part) {
          RunParts(n, part);
        };
        for (int p = 0; p < 6 && pairs.start_symbol[p] != 0; ++p) {
          if (Removing_IgnoreTags)
            th->BlankUnwantedTags(pairs.start_symbol[p], pairs.end_symbol[p], text, kinds, count, span, PartsWanted(),
                                  run);
          else
            th->MarkUnwantedTags(pairs.start_symbol[p], pairs.end_symbol[p], text, kinds, count, span, PartsWanted(),
                                 run);
        }
      }
      if (rt::CurrentTool() != 0 && Retaining_Section_Starts) {
        SetProcessingStage(u"tags to retain with sections file", u"PreProcessing");
        rt::MaybeYield();
        th->CheckBufferForTagFileMarkup(ttho_keep, true, text, kinds, span, 0, count);
      }
      return 0;
    });
  }
  if (Removing_Punctuation && kinds_valid_) {
    // Allowed characters and the punctuation filter in one walk over the
    // chunk in stripes that stay in the cache.
    rt::MaybeYield();
    SetProcessingStage(u"filtering punctuation", u"PreProcessing");
    if (DeferWordCharacters) {
      word_characters_deferred_ = true;  // the chunk step runs them
    } else {
      PrepareWordCharacters(chunk_wide_, StartOfText, kinds, count, WordCharacterSettings());
    }
  } else if (DeferAllowables && kinds_valid_) {
    allowables_deferred_ = true;  // the chunk step runs them
  } else {
    HandleAllowables();
  }
  if (Removing_Punctuation && !kinds_valid_) {
    SetProcessingStage(u"filtering punctuation", u"PreProcessing");
    rt::MaybeYield();
    WithText(chunk_wide_, StartOfText, [&](auto* text) {
      BlankOutMidWordPunctuation(text, kinds, rt::C1_PUNCT, kAlphaOrDigit, count);
      return 0;
    });
  }
  ok = AfterPreProcessing();
  if (ok && th) {
    BufferDetails.HasMediaTags = th->HasMediaTags;
    BufferDetails.HasSectionTags = th->HasSectionTags;
  }
  return ok;
}

bool TBufferProcessor::DoPreTagPreProcessing(int32_t chunk_index) {
  fHeaderLengthInChars = 0;
  SetProcessingStage(u"pre-processing", u"DoPreTagPreProcessing");
  rt::MaybeYield();
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  uint16_t* kinds = fwchar_kinds.data();
  // The text's first chunk (a window counts only when it starts the text).
  const bool text_start = chunk_start_ == 0;
  bool result = true;
  if (text_start && fCheckingBetween) {
    SetProcessingStage(u"ensuring text file meets your criteria", u"DoPreTagPreProcessing");
    bool not_wanted = false;
    result = WithText(chunk_wide_, StartOfText, [&](auto* text) {
      return ftext_select_atall.MeetsSelectionCriteria(text, kinds, count, not_wanted);
    });
    FileHandledInfo.NotWanted = not_wanted ? 1 : 0;
  }
  if (!result || FileHandledInfo.NotWanted) return result;
  if (fHandlingOnlyPartsOfTexts && fTagHandler) {
    SetProcessingStage(u"checking within text", u"DoPreTagPreProcessing");
    WithText(chunk_wide_, StartOfText,
             [&](auto* text) { return fTagHandler->HandleOnlyPartsOfText(text, kinds, count); });
  }
  if (Cutting_Header && text_start) {
    SetProcessingStage(u"cutting header", u"DoPreTagPreProcessing");
    if (CutHeader()) IncTimesEndOfTextHeaderCut();
  }
  // The first opening tag of a multi-word unit, looked for once.
  std::optional<size_t> first_unit;
  const auto first_unit_at = [&] {
    if (!first_unit) first_unit = FirstMultiWordUnitTag();
    return *first_unit;
  };
  if (fMarking_Text_Elements && fTagHandler) {
    SetProcessingStage(u"text segments", u"DoPreTagPreProcessing");
    bool sentence_ends = false;
    // Left to the chunk step with the unwanted tags and the word characters
    // when nothing between them reads or changes the chunk: no other
    // marker, no multi-word unit in the chunk, no tag-file or translation
    // tags.
    if (DeferTagPasses && DeferWordCharacters && Removing_Punctuation && kinds_valid_ &&
        !Removing_unwanted_TagFile_Tags && !Retaining_Section_Starts && !Retaining_TagFileTags && !Translating_Tags &&
        fTagHandler->MarkersAreSentenceEndsAlone(&sentence_ends) && first_unit_at() == kNoUnits) {
      fTagHandler->ClearArrayOfTagsPresent();
      deferred_tags_ = fTagHandler->DeferredPasses(sentence_ends, Removing_IgnoreTags || Marking_IgnoreTags,
                                                   !Removing_IgnoreTags, ftag_clearing_max);
      tag_passes_deferred_ = true;
    } else {
      // A large chunk's sentence ends are found in parts on the reader's helpers.
      const TTextTagHandler::TPartRunner run = [this](size_t n, const std::function<void(size_t)>& part) {
        RunParts(n, part);
      };
      WithText(chunk_wide_, StartOfText, [&](auto* text) {
        fTagHandler->CheckBufferForTextMarkerTags(text, kinds, count, ftag_clearing_max, PartsWanted(), run);
        return 0;
      });
    }
  }
  if (!tag_passes_deferred_ && first_unit_at() != kNoUnits) {
    SetProcessingStage(u"mwu clusters", u"DoPreTagPreProcessing");
    MarkMultiWordUnitSpans(*first_unit);
  }
  (void)chunk_index;
  return result;
}

bool TBufferProcessor::CutHeader() {
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  if (count == 0) return false;
  uint16_t* kinds = fwchar_kinds.data();
  const uint32_t lcid = TextLCID();
  const uint16_t cp = TextCodePage();
  // The chunk upper-cased once; each alternative upper-cased and searched.
  std::u16string upperW;
  std::string upperA;
  if (chunk_wide_) upperW = rt::UpperCased(lcid, std::u16string_view(TextW(), count));
  else upperA = rt::UpperCasedAnsi(lcid, cp, std::string_view(TextA(), count));
  for (const std::u16string& alt : HeaderAlternatives(End_Of_Header)) {
    const std::u16string up = rt::UpperCased(lcid, alt);
    size_t at, len;
    if (chunk_wide_) {
      at = upperW.find(up);
      len = up.size();
    } else {
      const std::string upA = rt::Utf16ToCodePage(cp, up);
      at = upperA.find(upA);
      len = upA.size();
    }
    if (at == std::string::npos || len == 0) continue;
    const size_t end = at + len;
    WithText(chunk_wide_, StartOfText, [&](auto* text) {
      using C = std::remove_pointer_t<decltype(text)>;
      std::fill(text, text + end, C(' '));
      return 0;
    });
    std::fill(kinds, kinds + end, kKindCutHeader);
    fHeaderLengthInChars = static_cast<int32_t>(end);
    return true;
  }
  return false;
}

namespace {

// The opening and closing tags of a multi-word unit (the closing one is the
// opening one switched off) in the chunk's units, in o and c.
template <class C>
void MultiWordUnitTags(const std::u16string& open, uint16_t code_page, std::basic_string<C>& o, std::basic_string<C>& c) {
  const std::u16string close = SameTagButSwitchedOff(open);
  if constexpr (sizeof(C) == 2) {
    o = open;
    c = close;
  } else {
    o = rt::Utf16ToCodePage(code_page, open);
    c = rt::Utf16ToCodePage(code_page, close);
  }
}

}  // namespace

size_t TBufferProcessor::FirstMultiWordUnitTag() {
  const char16_t* t = GetWordListClusterTag();
  // Without a span no unit is ever marked.
  if (t == nullptr || t[0] == 0 || ftag_clearing_max <= 0) return kNoUnits;
  const std::u16string open(t);
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  // The first opening tag, looked for in parts where the reader asks: each
  // part finds the first that starts in it (reading on past its end for
  // the rest of the tag), and the first part that finds one gives it. Most
  // chunks hold no opening tag at all (nor its first character, a "<" as a
  // rule): one vector scan finds that.
  const size_t parts = PrepareInParts ? std::min(PartsWanted(), count / kLeastSearchedPart) : 1;
  return WithText(chunk_wide_, StartOfText, [&](auto* text) -> size_t {
    using C = std::remove_pointer_t<decltype(text)>;
    std::basic_string<C> o, c;
    MultiWordUnitTags<C>(open, TextCodePage(), o, c);
    if (o.empty()) return kNoUnits;
    if (parts < 2) return FindUnits(text, 0, count, o);
    std::vector<size_t> found(parts, kNoUnits);
    RunParts(parts, [&](size_t j) {
      const size_t from = count / parts * j, to = j + 1 < parts ? count / parts * (j + 1) : count;
      found[j] = FindUnits(text, from, std::min(count, to + o.size() - 1), o);
    });
    for (size_t at : found)
      if (at != kNoUnits) return at;
    return kNoUnits;
  });
}

void TBufferProcessor::MarkMultiWordUnitSpans(size_t first) {
  const char16_t* t = GetWordListClusterTag();
  if (t == nullptr || t[0] == 0 || ftag_clearing_max <= 0 || first == kNoUnits) return;
  const std::u16string open(t);
  const size_t limit = static_cast<size_t>(ftag_clearing_max);
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  uint16_t* kinds = fwchar_kinds.data();
  WithText(chunk_wide_, StartOfText, [&](auto* text) {
    using C = std::remove_pointer_t<decltype(text)>;
    std::basic_string<C> o, c;
    MultiWordUnitTags<C>(open, TextCodePage(), o, c);
    if (o.empty()) return 0;
    const uint16_t* table = rt::CharKindTableW();
    size_t pos = 0;
    size_t at = first;
    while (pos < count) {
      if (at < pos) at = FindUnits(text, pos, count, o);
      if (at == kNoUnits) break;
      const size_t inner = at + o.size();
      // The closing tag counts only when it starts within `limit` of the
      // opening one: it is looked for there alone, so that many unclosed
      // tags do not each search the rest of the chunk.
      const size_t reach = std::min(count, inner + (limit - 1) + c.size());
      const size_t end = inner <= reach ? FindUnits(text, inner, reach, c) : kNoUnits;
      if (end != kNoUnits && end - inner < limit) {
        for (size_t k = inner; k < end; ++k)
          if (!(table[UnitOf(text[k])] & rt::C1_ALPHA)) kinds[k] = kKindMultiWordUnitJoin;
        pos = end + c.size();
      } else {
        pos = inner;
      }
    }
    return 0;
  });
}

void TBufferProcessor::RunDeferredTagPassesHere() {
  if (!tag_passes_deferred_) return;
  tag_passes_deferred_ = false;
  if (!kinds_valid_) return;
  const int32_t ends = RunDeferredTagPasses(deferred_tags_, chunk_wide_, StartOfText, fwchar_kinds.data(),
                                            static_cast<size_t>(BufferDetails.ValidBufferCharacters));
  if (deferred_tags_.sentence_ends) {
    BufferDetails.Arr_OfTextMarkersFound[static_cast<size_t>(kSentenceEndSlot - kFirstMarkerSlot)] = ends;
  }
}

bool TBufferProcessor::RunChunkStepPassesHere(bool upper) {
  if (!chunk_wide_ || StartOfText == nullptr) return false;
  const bool tags = tag_passes_deferred_ && kinds_valid_;
  tag_passes_deferred_ = false;
  const bool words = word_characters_deferred_ && kinds_valid_;
  const TWordCharacterSettings settings = words ? WordCharacterSettings() : TWordCharacterSettings{};
  const int32_t ends =
      RunChunkPassesInStripes(tags ? &deferred_tags_ : nullptr, words ? &settings : nullptr, upper, TextLCID(),
                              TextW(), fwchar_kinds.data(), static_cast<size_t>(BufferDetails.ValidBufferCharacters));
  if (tags && deferred_tags_.sentence_ends) {
    BufferDetails.Arr_OfTextMarkersFound[static_cast<size_t>(kSentenceEndSlot - kFirstMarkerSlot)] = ends;
  }
  return true;
}

void TBufferProcessor::HandleAllowables() {
  rt::MaybeYield();
  if (!kinds_valid_) return;
  HandleAllowablesIn(chunk_wide_, StartOfText, fwchar_kinds.data(),
                     static_cast<size_t>(BufferDetails.ValidBufferCharacters), WordCharacterSettings());
}

void TBufferProcessor::CutLowerCaseWords() {
  if (!kinds_valid_) return;
  uint16_t* k = fwchar_kinds.data();
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  constexpr uint16_t kLowerLetter = rt::C1_ALPHA | rt::C1_LOWER;
  constexpr uint16_t kBreak = rt::C1_BLANK | rt::C1_SPACE | rt::C1_CNTRL | rt::C1_PUNCT;
  size_t i = 0;
  while (i < count) {
    if ((k[i] & kLowerLetter) == kLowerLetter && (i == 0 || (k[i - 1] & kBreak))) {
      while (i < count && (k[i] & kLowerLetter) == kLowerLetter) k[i++] = kKindCutLowerCaseWord;
    } else {
      ++i;
    }
  }
}

void TBufferProcessor::Capitalise() {
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  if (!StartOfText || count == 0) return;
  if (chunk_wide_) rt::UpperCaseInPlace(TextLCID(), TextW(), count);
  else rt::UpperCaseAnsiInPlace(TextLCID(), TextCodePage(), TextA(), count);
}

}  // namespace qs
