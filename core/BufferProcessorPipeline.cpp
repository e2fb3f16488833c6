// The reader's pre-processing pipeline on a classified chunk: whole-text
// criteria, parts of texts, the header cut, text markers, multi-word-unit
// spans, tag-file tags, translation tags, unwanted tags, allowed in-word
// characters and mid-word punctuation; and the word-level routines the
// derived readers call (cutting words that begin in lower case,
// upper-casing the chunk).
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <string>
#include <string_view>

#include "core/BufferProcessor.h"
#include "core/SmallRoutines.h"
#include "core/TagHandler.h"
#include "platform/char_kinds.h"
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

// Calls f(i) for each i < count whose kind has a bit of `filter`, in order;
// f may change kinds at i. Where SSE2 serves, the blocks of eight kinds at
// 1 <= i, i + 9 <= count are narrowed first by lanes(i): a vector whose
// lanes are 0xFFFF at least wherever f can act (it may read kinds i-1 ..
// i+8), so blocks of letters and spaces cost one test.
template <class Lanes, class F>
void ForCandidates(const uint16_t* kinds, size_t count, uint16_t filter, Lanes&& lanes, F&& f) {
  if (count == 0) return;
  if (kinds[0] & filter) f(size_t{0});
  size_t i = 1;
#if defined(__SSE2__)
  for (; i + 9 <= count; i += 8) {
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(lanes(i))) & 0x5555u;
    while (bits != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(bits)) / 2;
      if (kinds[at] & filter) f(at);
      bits &= bits - 1;
    }
  }
#else
  (void)lanes;
#endif
  for (; i < count; ++i)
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

void HandleMiddleCharsInNumbers(bool unicode, uint8_t setting, const void* text, uint16_t* kinds, size_t count) {
  if (!text || !kinds || count < 3 || (setting & 1)) return;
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
  auto run = [&](const auto* t) {
    // "." and "," are punctuation: only punctuation is looked at.
    ForCandidates(kinds, count, rt::C1_PUNCT, lanes, [&](size_t i) {
      if (i == 0 || i + 1 >= count) return;
      const char16_t c = UnitOf(t[i]);
      if ((c == u'.' || c == u',') && (kinds[i - 1] & rt::C1_DIGIT) && (kinds[i + 1] & rt::C1_DIGIT) &&
          !(kinds[i - 1] & 0x8800) && !(kinds[i + 1] & 0x8800))
        kinds[i] = rt::C1_DIGIT | rt::C1_DEFINED;
    });
  };
  if (unicode) run(static_cast<const char16_t*>(text));
  else run(static_cast<const char*>(text));
}

void HandleMiddleChars(const void* text, uint16_t* kinds, const std::u16string& allowed, size_t count, bool unicode,
                       bool allow_at_end, bool allow_at_start, uint16_t code_page) {
  if (!text || !kinds || allowed.empty() || count == 0) return;
  // 8-bit chunks compare bytes: the allowed characters in the code page.
  std::string allowedA;
  if (!unicode) allowedA = rt::Utf16ToCodePage(code_page, allowed);
  auto is_word = [&](size_t i) {
    const uint16_t k = kinds[i];
    return (k & kAlphaOrDigit) && !(k & 0x8800);
  };
  // A table for the ASCII range, a short list for the rest; when every
  // allowed character is punctuation only punctuation need be looked at.
  bool ascii[128] = {};
  std::u16string others;
  bool all_punct = true;
  const uint16_t* table_a = unicode ? nullptr : rt::CharKindTableA(code_page);
  auto note = [&](char16_t c, uint16_t kind) {
    if (c < 128) ascii[c] = true;
    else others.push_back(c);
    if (!(kind & rt::C1_PUNCT)) all_punct = false;
  };
  if (unicode) {
    for (char16_t c : allowed) note(c, rt::CharKindW(c));
  } else {
    for (char b : allowedA) {
      const unsigned char c = static_cast<unsigned char>(b);
      note(c, table_a ? table_a[c] : 0);
    }
  }
  const uint16_t filter = all_punct ? rt::C1_PUNCT : 0xFFFF;
  // The units that can be allowed (a short list is compared lane by lane):
  // a candidate is one of them, of the filter's kinds and untagged.
  std::u16string units = unicode ? allowed : std::u16string();
  if (!unicode)
    for (char b : allowedA) units.push_back(UnitOf(b));
  const bool compare_units = units.size() <= 16;
  auto run = [&](const auto* t) {
    auto lanes = [&](size_t i) {
#if defined(__SSE2__)
      const __m128i k = LoadKinds(kinds, i);
      __m128i hit = _mm_and_si128(AnyOf(k, filter), NoneOf(k, 0x8800));
      if (compare_units) {
        const __m128i u = LoadUnits(t, i);
        __m128i any = _mm_setzero_si128();
        for (char16_t c : units)
          any = _mm_or_si128(any, _mm_cmpeq_epi16(u, _mm_set1_epi16(static_cast<short>(c))));
        hit = _mm_and_si128(hit, any);
      }
      return hit;
#else
      return i;
#endif
    };
    ForCandidates(kinds, count, filter, lanes, [&](size_t i) {
      const char16_t c = UnitOf(t[i]);
      if (c < 128 ? !ascii[c] : (others.empty() || others.find(c) == std::u16string::npos)) return;
      if (kinds[i] & 0x8800) return;  // part of a tag or a marker
      const bool before = i > 0 && is_word(i - 1);
      const bool after = i + 1 < count && is_word(i + 1);
      if (before && after) kinds[i] = rt::C1_DEFINED;
      else if (before && allow_at_end) kinds[i] = rt::C1_DEFINED;
      else if (after && allow_at_start) kinds[i] = rt::C1_DEFINED | rt::C1_ALPHA;
    });
  };
  if (unicode) run(static_cast<const char16_t*>(text));
  else run(static_cast<const char*>(text));
}

// ---- the pipeline ----------------------------------------------------------------------

bool TBufferProcessor::PreProcessing(int32_t chunk_index) {
  bool ok = DoPreTagPreProcessing(chunk_index);
  if (!ok || FileHandledInfo.NotWanted) return ok;
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  uint16_t* kinds = fwchar_kinds.data();
  TTextTagHandler* th = fTagHandler;
  const int32_t span = ftag_clearing_max;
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
      if (Removing_IgnoreTags || Marking_IgnoreTags) {
        SetProcessingStage(Removing_IgnoreTags ? u"removing default tags" : u"marking unwanted tags", u"PreProcessing");
        rt::MaybeYield();
        for (int p = 0; p < 6 && pairs.start_symbol[p] != 0; ++p) {
          if (Removing_IgnoreTags)
            th->BlankUnwantedTags(pairs.start_symbol[p], pairs.end_symbol[p], text, kinds, count, span);
          else
            th->MarkUnwantedTags(pairs.start_symbol[p], pairs.end_symbol[p], text, kinds, count, span);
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
  HandleAllowables();
  if (Removing_Punctuation) {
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
  if (fMarking_Text_Elements && fTagHandler) {
    SetProcessingStage(u"text segments", u"DoPreTagPreProcessing");
    WithText(chunk_wide_, StartOfText, [&](auto* text) {
      fTagHandler->CheckBufferForTextMarkerTags(text, kinds, count, ftag_clearing_max);
      return 0;
    });
  }
  const char16_t* cluster_tag = GetWordListClusterTag();
  if (cluster_tag && cluster_tag[0] != 0) {
    SetProcessingStage(u"mwu clusters", u"DoPreTagPreProcessing");
    MarkMultiWordUnitSpans();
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

void TBufferProcessor::MarkMultiWordUnitSpans() {
  const char16_t* t = GetWordListClusterTag();
  const std::u16string open = t ? std::u16string(t) : std::u16string();
  if (open.empty()) return;
  const std::u16string close = SameTagButSwitchedOff(open);
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  uint16_t* kinds = fwchar_kinds.data();
  const size_t limit = ftag_clearing_max > 0 ? static_cast<size_t>(ftag_clearing_max) : 0;
  WithText(chunk_wide_, StartOfText, [&](auto* text) {
    using C = std::remove_pointer_t<decltype(text)>;
    std::basic_string<C> o, c;
    if constexpr (sizeof(C) == 2) {
      o = open;
      c = close;
    } else {
      o = rt::Utf16ToCodePage(TextCodePage(), open);
      c = rt::Utf16ToCodePage(TextCodePage(), close);
    }
    const std::basic_string_view<C> hay(text, count);
    size_t pos = 0;
    while (pos < count) {
      const size_t at = hay.find(o, pos);
      if (at == std::basic_string_view<C>::npos) break;
      const size_t inner = at + o.size();
      const size_t end = hay.find(c, inner);
      if (end != std::basic_string_view<C>::npos && end - inner < limit) {
        for (size_t k = inner; k < end; ++k)
          if (!(rt::CharKindW(UnitOf(text[k])) & rt::C1_ALPHA)) kinds[k] = kKindMultiWordUnitJoin;
        pos = end + c.size();
      } else {
        pos = inner;
      }
    }
    return 0;
  });
}

void TBufferProcessor::HandleAllowables() {
  rt::MaybeYield();
  if (!kinds_valid_) return;
  const settings::TTextsett_rec32* ts = WH ? &WH->TextSettings() : nullptr;
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  HandleMiddleCharsInNumbers(chunk_wide_, ts ? ts->reserved1043[0] : 0, StartOfText, fwchar_kinds.data(), count);
  HandleMiddleChars(StartOfText, fwchar_kinds.data(), wide_allowables, count, chunk_wide_,
                    ts && ts->lang.allow_extra_at_end, ts && ts->lang.allow_extra_at_start, TextCodePage());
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
