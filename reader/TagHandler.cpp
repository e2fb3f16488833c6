// The tag handler: refresh from the settings, preparing tags, kept and
// excluded tags, translation tags and unwanted tags in a chunk.
#include "reader/TagHandler.h"

#include "reader/TagDisplay.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "reader/TagDisplay.h"
#include "reader/TagWildcards.h"
#include "reader/UnitScan.h"
#include "engine/UserNotice.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs {
namespace {

// The highest keep-tag index whose kind (0x801 + index) stays below the
// marker kinds.
constexpr size_t kMaxKeptTagIndex = kKindMarker - kKindKeptTagBase - 1;

bool Logging() { return rt::RuntimeLog().Keeping(); }

// Lets the templates below pick the UTF-16 or the 8-bit form of a string by their unit type. The
// result is a view, so the strings passed in must outlive it.
template <class C>
std::basic_string_view<C> FormOf(const std::u16string& w, const std::string& a);
template <>
std::basic_string_view<char16_t> FormOf<char16_t>(const std::u16string& w, const std::string&) {
  return w;
}
template <>
std::basic_string_view<char> FormOf<char>(const std::u16string&, const std::string& a) {
  return a;
}

// Goes through the unsigned type so that a high byte is not sign-extended where char is signed:
// 0xE9 becomes 0x00E9, not 0xFFE9.
template <class C>
inline char16_t Unit(C c) {
  return static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(c));
}

bool FileExists(const std::u16string& name) {
  struct stat st {};
  return !name.empty() && ::stat(rt::PathToUtf8(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TTextTagHandler::TTextTagHandler(uint32_t lcid, uint16_t code_page)
    : TTextTagHandler(lcid, code_page, ReadUnwantedTagsFromSettings()) {}

TTextTagHandler::TTextTagHandler(uint32_t lcid, uint16_t code_page,
                                 const settings::TIgnore_tag_type& unwanted)
    : TTagsToKeepList(lcid, code_page), fUnwantedTags(unwanted), FExcludeTagList(lcid, code_page) {
  ftag_starter_chars[ttho_exclude] = u"<";
  ftag_ender_chars[ttho_exclude] = u">";
}

// Converts with the handler's code page, 0 standing for 1252, and falls back on 1252 when that
// fails. The result is not cut to a length, since it also serves as a search pattern.
std::string TTextTagHandler::To8Bit(const std::u16string& s) const {
  std::string out;
  bool ascii = true;
  for (char16_t c : s) ascii = ascii && c < 0x80;
  if (ascii) {
    out.assign(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(s[i]);
    return out;
  }
  const uint16_t cp = fCodepage ? fCodepage : static_cast<uint16_t>(1252);
  if (!rt::Utf16ToCodePage(cp, s, out)) rt::Utf16ToCodePage(1252, s, out);
  return out;
}

// ---- refresh ------------------------------------------------------------------

void TTextTagHandler::RefreshFromSettings(TTagsToTranslateList* translation) {
  RefreshFrom(ReadTagHandlerSettings(), translation);
}

// Logging and the text markers are set on every refresh, a tag list when its own modified flag is
// set. A list whose wanted value is below 1 is emptied and still prepared, because preparing is
// what removes the search patterns of the previous settings.
void TTextTagHandler::RefreshFrom(const TTagHandlerSettings& s, TTagsToTranslateList* translation) {
  rt::RuntimeLog().SetLogFilename(s.log_filename);
  rt::RuntimeLog().SetKeeping(s.logging && FileExists(s.log_filename));
  LoadCurrentTextMarkersFrom(s);
  if (s.tags_exclude_modified) {
    if (s.tags_exclude_wanted < 1) {
      FExcludeTagList.Clear();
      PrepareExcludeTags();
    } else {
      LoadExcludeTagListFromSwapFile();
    }
  }
  if (s.tag_modified) {
    if (s.tags_wanted < 1) {
      Clear();
      HasSectionTags = false;
      PrepareKeepTags();
    } else {
      LoadFromSwapFile();
    }
  }
  if (s.tag_translate_modified && translation) {
    if (s.tags_translate_wanted < 1) {
      translation->Clear();
      PrepareTranslationTags(*translation);
    } else {
      LoadTranslationTagsFromSwapFile(*translation);
    }
  }
}

void TTextTagHandler::LoadCurrentTextMarkers() { LoadCurrentTextMarkersFrom(ReadTagHandlerSettings()); }

// Contexts stored earlier are dropped first, and new ones are stored when partial text handling is
// on. A marker slot is reset before it is filled, so a marker whose text is now empty keeps no old
// tag.
void TTextTagHandler::LoadCurrentTextMarkersFrom(const TTagHandlerSettings& s) {
  within_.ClearTextSelectingWithin();
  fUnwantedTags = s.text_settings.ignore_tags;
  HandlingOnlyPartsOfText = s.text_selecting_within;
  cut_start_of_line_ = s.cut_start_of_line;
  if (HandlingOnlyPartsOfText)
    for (int e = 1; e <= kSelectEntries; ++e)
      within_.StoreWithinContext(e, s.within_contexts[e - 1], fCodepage ? fCodepage : 1252);

  for (int slot = kFirstMarkerSlot; slot <= kLastMarkerSlot; ++slot) {
    TextMarkerTagrec& m = ArrayOfTextMarkers_[slot - kFirstMarkerSlot];
    m = TextMarkerTagrec{};
    settings::TStandardTextMarkerRec std_marker;
    std::memcpy(&std_marker, &s.text_settings.standard_markers[slot - kFirstMarkerSlot],
                sizeof std_marker);
    m.auto_process = std_marker.auto_process != 0;
    std::u16string text;
    for (char16_t c : std_marker.text) {
      if (c == 0) break;
      text.push_back(c);
    }
    if (text.empty()) continue;
    m.tag = TagWildcardConverted(text);
    if (m.tag == u"auto") m.auto_process = true;
    // The first and last wildcard codes divide the tag into a literal beginning, a middle and an
    // ending. With one code between "<s" and ">", both are 2: tag_wildcard_pos is 3 (1-based), the
    // comparison length 2 and tag_end ">". Literal text between two codes stays in the middle.
    size_t first = std::u16string::npos, last = 0;
    for (size_t i = 0; i < m.tag.size(); ++i)
      if (IsTagWildcardCode(m.tag[i])) {
        if (first == std::u16string::npos) first = i;
        last = i;
      }
    if (first == std::u16string::npos) {
      m.tag_wildcard_pos = 0;
      m.tag_comparison_length = static_cast<int32_t>(m.tag.size());
    } else {
      m.tag_wildcard_pos = static_cast<int32_t>(first + 1);
      m.tag_comparison_length = static_cast<int32_t>(first);
      m.tag_wildcards = m.tag.substr(first, last - first + 1);
      m.tag_end = m.tag.substr(last + 1);
    }
    m.tagA = To8Bit(m.tag);
    m.tag_wildcardsA = To8Bit(m.tag_wildcards);
    m.tag_endA = To8Bit(m.tag_end);
  }
}

void TTextTagHandler::LoadFromSwapFile() {
  HasSectionTags = false;
  Clear();
  LoadFromTempFile();
  PrepareKeepTags();
  AfterKeepTagsLoaded();
}

void TTextTagHandler::LoadExcludeTagListFromSwapFile() {
  FExcludeTagList.Clear();
  FExcludeTagList.LoadFromTempFile();
  PrepareExcludeTags();
}

void TTextTagHandler::LoadTranslationTagsFromSwapFile(TTagsToTranslateList& translation) {
  translation.Clear();
  translation.LoadFromTempFile();
  PrepareTranslationTags(translation);
}

// PrepareTags sets this flag but does not clear it; without this line a section tag of the
// previous list would leave it set.
void TTextTagHandler::PrepareKeepTags() {
  HasSectionTags = false;
  PrepareTags(ttho_keep, items_, ArrayOfTagfileTags_);
}

void TTextTagHandler::PrepareExcludeTags() {
  PrepareTags(ttho_exclude, FExcludeTagList.Items(), ArrayOfTagFileExcludeTags_);
}

// Keeps a copy of the list with the 8-bit long forms beside it. Translate reads both by the same
// index, so they have to be rebuilt together.
void TTextTagHandler::PrepareTranslationTags(const TTagsToTranslateList& translation) {
  ArrayOfTranslationTagfileTags_ = translation.Items();
  translation_long_formsA_.clear();
  for (const auto& t : ArrayOfTranslationTagfileTags_) translation_long_formsA_.push_back(To8Bit(t.long_form));
}

// Builds one record per stored tag, in the same order, and lists in FirstArrayOfTags the indexes
// that can be searched for. A tag is reduced to a literal beginning, the unit that ends it and,
// where present, a closing part or a wildcard section.
void TTextTagHandler::PrepareTags(TTagHandleOperation op, const std::vector<TStoredTagRec>& stored,
                                  std::vector<TextTagRec>& out) {
  out.clear();
  FirstArrayOfTags[op].clear();
  ftag_starter_chars[op] = op == ttho_exclude ? u"<" : u"";
  ftag_ender_chars[op] = op == ttho_exclude ? u">" : u"";
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    TextTagRec r;
    r.FromSwapFile = stored[i];
    r.copy_of_tag = stored[i].tag;
    // An empty tag still gets a record, because a record's index is the tag's number in the kinds
    // and in TagToDisplay; skipping it would shift the tags after it.
    if (r.copy_of_tag.empty()) {
      out.push_back(std::move(r));
      continue;
    }
    std::u16string& tag = r.copy_of_tag;
    r.switch_off_wchar = tag.back();
    size_t n = tag.size();
    if (op == ttho_exclude) {
      // In "<a>*</a>" the match is at 2, so the star at 3 is erased and "<a></a>" remains. Below,
      // "</" is then found at 3: the closing part is "</a>" and n becomes 3, which leaves "<a>" as
      // the beginning.
      const size_t star = tag.size() > 1 ? tag.find(u">*</", 1) : std::u16string::npos;
      if (star != std::u16string::npos) {
        r.delete_all_middle = true;
        tag.erase(star + 1, 1);
      } else if (tag.find(u"></") != std::u16string::npos) {
        r.delete_all_middle = true;
      }
      // The search starts at 1 so that a tag which itself begins with "</" is not taken for a
      // closing part with nothing before it.
      const size_t close = tag.size() > 1 ? tag.find(u"</", 1) : std::u16string::npos;
      if (close != std::u16string::npos) {
        r.compare_string_restW = tag.substr(close);
        r.compare_string_restA = To8Bit(r.compare_string_restW);
        n = close;
      }
    }
    if (ftag_ender_chars[op].find(tag.back()) == std::u16string::npos) ftag_ender_chars[op] += tag.back();
    if (ftag_starter_chars[op].find(tag.front()) == std::u16string::npos)
      ftag_starter_chars[op] += tag.front();
    if (op == ttho_keep) {
      r.is_section_tag = r.FromSwapFile.description == u"section";
      if (r.FromSwapFile.isMediaTag) HasMediaTags = true;
      if (r.is_section_tag) HasSectionTags = true;
    }
    tag = TagWildcardConverted(tag);
    n = std::min(n, tag.size());
    size_t w = std::u16string::npos;
    for (size_t k = 0; k + 1 < n; ++k)
      if (tag[k] < 32) {
        w = k;
        break;
      }
    bool plain = true;
    if (w != std::u16string::npos) {
      r.has_tag_wildcards = true;
      if (tag[w] == kWildAny && w + 2 == n) {
        r.has_tag_wildcards = false;  // "<p*>": the literal beginning and ">" decide
        n = w;
      } else {
        // For "<p*x>" n is 5 and w is 2: the beginning is "<p" and the section holds two units,
        // the wildcard code and "x". The final ">" is left out because switch_off_wchar stands for
        // it.
        r.compare_stringW = tag.substr(0, w);
        r.tag_comparison_length = static_cast<int32_t>(w);
        r.wildcard_widestring_section = tag.substr(w, n - 1 - w);
        plain = false;
      }
    }
    if (plain) {
      r.compare_stringW = tag.substr(0, n);
      r.tag_comparison_length = static_cast<int32_t>(n);
    }
    r.compare_stringA = To8Bit(r.compare_stringW);
    // The 8-bit search compares single bytes, so an ending unit that is not exactly one byte in
    // the code page is replaced by '?'.
    const std::string off = To8Bit(std::u16string(1, r.switch_off_wchar));
    r.switch_off_char = off.size() == 1 ? off[0] : '?';
    // A tag that starts with a wildcard has an empty beginning and stays unprepared, as an empty
    // pattern would match everywhere. A kept tag beyond the highest index is left out too, since
    // its kind would run into the marker kinds.
    r.prepared = !r.compare_stringW.empty() && !(op == ttho_keep && i > kMaxKeptTagIndex);
    if (r.prepared) FirstArrayOfTags[op].push_back(static_cast<int32_t>(i));
    out.push_back(std::move(r));
  }
}

// ---- tag-file tags ------------------------------------------------------------

template <class C>
int32_t TTextTagHandler::TagFileMarkup(TTagHandleOperation op, bool storing, C* text,
                                       uint16_t* kinds, int32_t span, int32_t first_valid,
                                       size_t count) {
  // The chunk is searched once per prepared tag, in list order. Excluded tags are overwritten with
  // spaces, while kept tags get their kind written, so where two kept tags cover the same units
  // the later one in the list decides. Nothing is moved, and positions in the chunk stay valid.
  if (Logging())
    rt::AddToLogFile(u"tag starter : \"" + ftag_starter_chars[op] + u"\"");
  if (ftag_starter_chars[op].empty() || !text || !kinds || count == 0) return 0;
  using View = std::basic_string_view<C>;
  const View hay(text, count);
  const std::vector<TextTagRec>& tags = op == ttho_keep ? ArrayOfTagfileTags_ : ArrayOfTagFileExcludeTags_;
  const size_t char_size = sizeof(C);
  // A span of 0 or less gives limit 0, with which no kept tag is found and no excluded tag without
  // a closing part. Excluded tags with a closing part are not bound by the limit.
  const size_t limit = span > 0 ? static_cast<size_t>(span) : 0;
  int32_t blanked = 0;
  for (const int32_t idx : FirstArrayOfTags[op]) {
    rt::MaybeYield();
    const TextTagRec& t = tags[static_cast<size_t>(idx)];
    const bool sectioning = t.FromSwapFile.isMediaTag || t.is_section_tag;
    if (op == ttho_keep && storing && !sectioning) continue;
    const View pattern = FormOf<C>(t.compare_stringW, t.compare_stringA);
    if (pattern.empty()) continue;
    const C off = sizeof(C) == 1 ? static_cast<C>(t.switch_off_char) : static_cast<C>(t.switch_off_wchar);
    // Kept tags resume after their literal beginning rather than after the whole tag, so an
    // occurrence that starts inside a matched tag is still found.
    const size_t step = std::max<size_t>(static_cast<size_t>(t.tag_comparison_length), 1);
    size_t pos = 0;
    while (pos < count) {
      const size_t occ = hay.find(pattern, pos);
      if (occ == View::npos) break;
      if (op == ttho_exclude) {
        const View close = FormOf<C>(t.compare_string_restW, t.compare_string_restA);
        const size_t after = occ + pattern.size();
        size_t end = View::npos;
        if (!close.empty()) {
          // In "<a>bc</a>" with occ 0, after is 3, the closing part is found at 5 and end is 9, so
          // units 0 to 8 are blanked.
          const size_t c = hay.find(close, after);
          if (c != View::npos) end = c + close.size();
        } else {
          // No closing part: the tag alone, through its last character
          // within the tag span limit.
          const size_t from = occ + pattern.size() - 1;
          const size_t stop = std::min(count, occ + limit);
          for (size_t q = from; q < stop; ++q)
            if (text[q] == off) {
              end = q + 1;
              break;
            }
        }
        if (end == View::npos) {
          pos = occ + 1;
          continue;
        }
        // hay views this same memory, so the tags that come later in the list meet spaces here
        // instead of the removed text.
        for (size_t k = occ; k < end; ++k) {
          text[k] = static_cast<C>(' ');
          kinds[k] = kKindTag;
        }
        ++blanked;
        pos = end;
        continue;
      }
      // A kept tag: its literal beginning, then its last character within
      // the tag span limit.
      const size_t stop = std::min(count, occ + limit);
      size_t q = occ + pattern.size() - 1;
      while (q < stop && text[q] != off) ++q;
      if (q >= stop) {
        pos = occ + step;
        continue;
      }
      int64_t len = static_cast<int64_t>(q - occ + 1);
      if (fTagFoundHandler) {
        // The handler can shorten or lengthen the tag through the length it returns, and 0 or less
        // rejects it. The cut at the chunk's end keeps the kinds written below in bounds.
        len = fTagFoundHandler(kinds, text, occ, static_cast<int32_t>(len), sizeof(C) == 2, t);
        if (len <= 0) {
          pos = occ + step;
          continue;
        }
        len = std::min<int64_t>(len, static_cast<int64_t>(count - occ));
      }
      const uint16_t kind = static_cast<uint16_t>(kKindKeptTagBase + idx);
      for (size_t k = occ; k < occ + static_cast<size_t>(len); ++k) kinds[k] = kind;
      if (storing && sectioning && BufsSectionStarts) {
        // Without a place table the position is computed: with occ 10, first_valid 2, two-byte
        // units and FileBytePos 1000 it is 20 + 1000 + 4 = 1024.
        const int64_t byte_pos = ChunkPlaces != nullptr
                                     ? ChunkPlaces->At(static_cast<int32_t>(occ) + first_valid)
                                     : static_cast<int64_t>(occ * char_size) + FileBytePos +
                                           static_cast<int64_t>(first_valid) * static_cast<int64_t>(char_size);
        std::u16string found = Above32PointerToWide(text + occ, static_cast<size_t>(len));
        if (Logging()) rt::AddToLogFile(found + u" at " + IntToU16(byte_pos));
        BufsSectionStarts->Add(static_cast<int32_t>(byte_pos), std::move(found));
      }
      pos = occ + step;
    }
  }
  if (Logging()) rt::AddToLogFile(IntToU16(blanked) + u" blanked");
  // The starts were added tag by tag, so those of different tags are not yet in text order.
  if (op == ttho_keep && storing && BufsSectionStarts) BufsSectionStarts->SortSectionTags();
  return 0;
}

int32_t TTextTagHandler::CheckBufferForTagFileMarkup(TTagHandleOperation op, bool storing,
                                                     char16_t* text, uint16_t* kinds, int32_t span,
                                                     int32_t first_valid, size_t count) {
  return TagFileMarkup(op, storing, text, kinds, span, first_valid, count);
}

int32_t TTextTagHandler::CheckBufferForTagFileMarkup(TTagHandleOperation op, bool storing,
                                                     char* text, uint16_t* kinds, int32_t span,
                                                     int32_t first_valid, size_t count) {
  return TagFileMarkup(op, storing, text, kinds, span, first_valid, count);
}

// ---- translation tags -----------------------------------------------------------

// Every occurrence of a long form becomes its short form followed by spaces
// (kind 0x800); the search resumes right after the replaced text and stays
// within the chunk.
template <class C>
int32_t TTextTagHandler::Translate(C* text, uint16_t* kinds, size_t count) {
  if (!text || !kinds || count == 0) return 0;
  using View = std::basic_string_view<C>;
  const View hay(text, count);
  int32_t replaced = 0;
  // Long forms are tried in list order on the text as the earlier ones left it, so where two
  // overlap the one that comes first in the list takes the units.
  for (size_t k = 0; k < ArrayOfTranslationTagfileTags_.size(); ++k) {
    rt::MaybeYield();
    const TTranslateTagRec& t = ArrayOfTranslationTagfileTags_[k];
    const View pattern = FormOf<C>(t.long_form, translation_long_formsA_[k]);
    if (pattern.empty()) continue;
    C short_form;
    if constexpr (sizeof(C) == 2) {
      short_form = t.short_form;
    } else {
      const std::string s = To8Bit(std::u16string(1, t.short_form));
      short_form = s.size() == 1 ? s[0] : '?';
    }
    size_t pos = 0;
    while (pos < count) {
      const size_t occ = hay.find(pattern, pos);
      if (occ == View::npos) break;
      // For "&eacute;", eight units long, the short form goes to the first unit and seven spaces
      // follow, so the chunk keeps its length.
      text[occ] = short_form;
      kinds[occ] = t.short_C1;
      for (size_t j = occ + 1; j < occ + pattern.size(); ++j) {
        text[j] = static_cast<C>(' ');
        kinds[j] = kKindTag;
      }
      ++replaced;
      pos = occ + pattern.size();
    }
  }
  return replaced;
}

int32_t TTextTagHandler::CheckBufferForTranslationTags(char16_t* text, uint16_t* kinds, size_t count) {
  return Translate(text, kinds, count);
}

int32_t TTextTagHandler::CheckBufferForTranslationTags(char* text, uint16_t* kinds, size_t count) {
  return Translate(text, kinds, count);
}

// ---- unwanted tags ----------------------------------------------------------------

template <class C>
void TTextTagHandler::Unwanted(bool mark, char16_t a16, char16_t b16, C* text, uint16_t* kinds,
                               size_t count, int32_t span, size_t parts, const TPartRunner& run) {
  if (!text || !kinds || count == 0 || span <= 0 || a16 == 0) return;
  if constexpr (sizeof(C) == 2) {
    UnwantedUnits<C>(mark, a16, b16, text, kinds, count, span, parts, run);
  } else {
    char a, b;
    // An 8-bit text is compared byte by byte, so a pair with a symbol that is not a single byte in
    // the code page is skipped.
    if (PairInCodePage(a16, b16, &a, &b)) UnwantedUnits<C>(mark, a, b, text, kinds, count, span, parts, run);
  }
}

bool TTextTagHandler::PairInCodePage(char16_t a16, char16_t b16, char* a, char* b) const {
  const std::string sa = To8Bit(std::u16string(1, a16)), sb = To8Bit(std::u16string(1, b16));
  if (sa.size() != 1 || sb.size() != 1) return false;
  *a = sa[0];
  *b = sb[0];
  return true;
}

namespace {

// The next start of a tag at or after i and before to, or kNoUnits.
template <class C>
size_t NextTagStart(const C* text, size_t i, size_t to, C a, const uint16_t* kinds) {
  if constexpr (sizeof(C) == 2) return FindUnit(text, i, to, a, kinds);
  else return FindUnit(text, i, to, a);
}

// The end of the tag that the start at i opens: its b within the span, met
// before another start or a unit of a tag (an automatic sentence end aside);
// kNoUnits when there is none.
template <class C>
size_t TagEndFrom(const C* text, const uint16_t* kinds, size_t count, int32_t span, C a, C b, size_t i) {
  // The span counts the start itself: with i 10 and span 5 the end has to lie at 11 to 14. The
  // range a caller searches for starts does not bound it, only count does.
  const size_t stop = std::min(count, i + static_cast<size_t>(span));
  for (size_t j = i + 1; j < stop; ++j) {
    const uint16_t k = kinds[j];
    // An automatic sentence end inside the span does not keep it from
    // being a tag, whether it is marked or blanked: every tool reads the
    // same words.
    if ((k & kKindTag) && k != kKindSentenceEnd) return kNoUnits;
    // In "<a <b>" the first start is given up at the second, which then opens "<b>". As this test
    // comes before the one for b, a pair with the same symbol at both ends yields no tag.
    if (text[j] == a) return kNoUnits;
    if (text[j] == b) return j;
  }
  return kNoUnits;
}

// Marking replaces the two end units and keeps what lies between, so a later search for kept tags
// can still read it; blanking puts spaces over the whole. Either way the units from i to j get the
// tag kind, which stops later pairs from reaching across them.
template <class C>
void TakeTag(bool mark, C* text, uint16_t* kinds, size_t i, size_t j) {
  if (mark) {
    text[i] = static_cast<C>(kMarkedTagStart);
    text[j] = static_cast<C>(kMarkedTagEnd);
    for (size_t k = i; k <= j; ++k) kinds[k] = kKindTag;
  } else {
    for (size_t k = i; k <= j; ++k) {
      text[k] = static_cast<C>(' ');
      kinds[k] = kKindTag;
    }
  }
}

// Units a part of a chunk holds at least when its tags are looked for in parts.
constexpr size_t kLeastUnitsAPart = size_t{1} << 16;

}  // namespace

template <class C>
void TTextTagHandler::UnwantedUnits(bool mark, C a, C b, C* text, uint16_t* kinds, size_t count, int32_t span,
                                    size_t parts, const TPartRunner& run) {
  // A part has at least 65536 units: 200000 units with 8 parts asked for give 3. Without a runner,
  // or below 131072 units, the chunk is done in one pass.
  parts = run ? std::min(parts, count / kLeastUnitsAPart) : 1;
  if (parts < 2 || !text || !kinds || span <= 0 || a == C(0)) {
    UnwantedUnitsIn(mark, a, b, text, kinds, count, span, 0, count);
    return;
  }
  // Each part finds the tags its starts open as the chunk stands before the
  // pass: they are the tags one pass finds. A tag holds no other start, so
  // the tags found do not overlap, and taking one changes no unit that a
  // later start reads (an earlier start's reading stops at its start).
  struct TFound {
    size_t from, to;
  };
  std::vector<std::vector<TFound>> found(parts);
  run(parts, [&](size_t p) {
    // The parts divide the starts, not the tags: 200000 units in 3 parts split at 66666 and
    // 133333, and a tag across 66666 belongs to the part with its start. A part reads text and
    // kinds and writes to its own list, so parts can run at the same time.
    const size_t hi = count * (p + 1) / parts;
    for (size_t i = count * p / parts; i < hi; ++i) {
      i = NextTagStart(text, i, hi, a, kinds);
      if (i == kNoUnits) break;
      const size_t j = TagEndFrom(text, kinds, count, span, a, b, i);
      if (j != kNoUnits) found[p].push_back({i, j});
    }
  });
  // Text and kinds change from here on, so run must not return before its parts have finished.
  for (const std::vector<TFound>& part : found)
    for (const TFound& f : part) TakeTag(mark, text, kinds, f.from, f.to);
}

template <class C>
void TTextTagHandler::UnwantedUnitsIn(bool mark, C a, C b, C* text, uint16_t* kinds, size_t count, int32_t span,
                                      size_t from, size_t to) {
  if (!text || !kinds || count == 0 || span <= 0 || a == C(0)) return;
  to = std::min(to, count);
  // The range bounds the starts alone: a tag opened before to may end after it, and a following
  // call can go on at to.
  for (size_t i = from; i < to; ++i) {
    i = NextTagStart(text, i, to, a, kinds);
    if (i == kNoUnits) break;
    const size_t j = TagEndFrom(text, kinds, count, span, a, b, i);
    if (j != kNoUnits) TakeTag(mark, text, kinds, i, j);
  }
}

void TTextTagHandler::MarkUnwantedTags(char16_t start, char16_t end, char16_t* text, uint16_t* kinds,
                                       size_t count, int32_t span, size_t parts, const TPartRunner& run) {
  Unwanted(true, start, end, text, kinds, count, span, parts, run);
}
void TTextTagHandler::MarkUnwantedTags(char16_t start, char16_t end, char* text, uint16_t* kinds,
                                       size_t count, int32_t span, size_t parts, const TPartRunner& run) {
  Unwanted(true, start, end, text, kinds, count, span, parts, run);
}
void TTextTagHandler::BlankUnwantedTags(char16_t start, char16_t end, char16_t* text, uint16_t* kinds,
                                        size_t count, int32_t span, size_t parts, const TPartRunner& run) {
  Unwanted(false, start, end, text, kinds, count, span, parts, run);
}
void TTextTagHandler::BlankUnwantedTags(char16_t start, char16_t end, char* text, uint16_t* kinds,
                                        size_t count, int32_t span, size_t parts, const TPartRunner& run) {
  Unwanted(false, start, end, text, kinds, count, span, parts, run);
}

// ---- within-text selection, display and conversion ----------------------------------

bool TTextTagHandler::HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, size_t count) {
  return within_.HandleOnlyPartsOfText(text, kinds, count, cut_start_of_line_);
}

bool TTextTagHandler::HandleOnlyPartsOfText(char* text, uint16_t* kinds, size_t count) {
  return within_.HandleOnlyPartsOfText(text, kinds, count, cut_start_of_line_);
}

void TTextTagHandler::ClearArrayOfTagsPresent() {
  int32_t* c = MarkerCounters();
  for (int i = 0; i < kMarkerSlots; ++i) c[i] = 0;
}

// True when no slot but the sentence-end slot is in use and that slot is automatic or empty;
// *sentence_ends tells which of the two. On a false result it may already have been set to true,
// so it has a meaning only together with a true result.
bool TTextTagHandler::MarkersAreSentenceEndsAlone(bool* sentence_ends) const {
  *sentence_ends = false;
  for (int slot = kFirstMarkerSlot; slot <= kLastMarkerSlot; ++slot) {
    const TextMarkerTagrec& m = ArrayOfTextMarkers_[slot - kFirstMarkerSlot];
    if (m.auto_process && slot == kSentenceEndSlot) {
      *sentence_ends = true;
    } else if (m.auto_process || m.tag_comparison_length > 0) {
      return false;
    }
  }
  return true;
}

TDeferredTagPasses TTextTagHandler::DeferredPasses(bool sentence_ends, bool unwanted, bool mark, int32_t span) const {
  TDeferredTagPasses p;
  p.wanted = true;
  p.sentence_ends = sentence_ends;
  p.span = span;
  p.mark = mark;
  if (!unwanted) return p;
  // Pairs are read up to the first empty start symbol, so a pair after a gap is left out. The code
  // page is applied here, which lets the 8-bit walk run later from the record without the handler.
  for (int k = 0; k < 6 && fUnwantedTags.start_symbol[k] != 0; ++k) {
    p.start[k] = fUnwantedTags.start_symbol[k];
    p.end[k] = fUnwantedTags.end_symbol[k];
    p.pair8[k] = PairInCodePage(p.start[k], p.end[k], &p.start8[k], &p.end8[k]);
    p.pairs = k + 1;
  }
  return p;
}

// lead_ is the farthest distance a pass runs ahead, one span per pair: span 100 with 3 pairs gives
// 300. Negative spans and pair counts are taken as 0.
template <class C>
TDeferredTagWalk<C>::TDeferredTagWalk(const TDeferredTagPasses& p, C* text, uint16_t* kinds, size_t count)
    : p_(p),
      text_(text),
      kinds_(kinds),
      count_(count),
      span_(p.span > 0 ? static_cast<size_t>(p.span) : 0),
      lead_(span_ * static_cast<size_t>(std::max(p.pairs, 0))),
      ends_(text, kinds, count, p.span) {}

// Brings the passes forward so that each has finished the units the next one reads. With 2 pairs,
// span 100 and done 1000, sentence ends run to 1200, pair 0 takes starts below 1100 and pair 1
// starts below 1000. The start at 999 reads up to 1098, where pair 0 is already through.
template <class C>
void TDeferredTagWalk<C>::To(size_t done) {
  if (!p_.wanted) return;
  // Where a pass that runs k spans ahead of done stops (the count at most).
  const auto stop = [&](size_t k) {
    const size_t ahead = span_ * k;
    return done >= count_ || ahead >= count_ - done ? count_ : done + ahead;
  };
  const auto pairs = static_cast<size_t>(std::max(p_.pairs, 0));
  if (p_.sentence_ends) ends_.To(stop(pairs));
  for (size_t k = 0; k < pairs; ++k) {
    const size_t to = stop(pairs - 1 - k);
    // pair_at_ holds where this pair's starts were last searched to; a call that brings nothing
    // new for the pair is passed over, so no start is searched twice.
    if (to <= pair_at_[k]) continue;
    if constexpr (sizeof(C) == 2) {
      TTextTagHandler::UnwantedUnitsIn<C>(p_.mark, p_.start[k], p_.end[k], text_, kinds_, count_, p_.span,
                                          pair_at_[k], to);
    } else if (p_.pair8[k]) {
      TTextTagHandler::UnwantedUnitsIn<C>(p_.mark, p_.start8[k], p_.end8[k], text_, kinds_, count_, p_.span,
                                          pair_at_[k], to);
    }
    pair_at_[k] = to;
  }
}

template class TDeferredTagWalk<char16_t>;
template class TDeferredTagWalk<char>;
template void TTextTagHandler::UnwantedUnits<char16_t>(bool, char16_t, char16_t, char16_t*, uint16_t*, size_t, int32_t,
                                                       size_t, const TPartRunner&);
template void TTextTagHandler::UnwantedUnits<char>(bool, char, char, char*, uint16_t*, size_t, int32_t, size_t,
                                                   const TPartRunner&);

// One call with done equal to count takes the passes over the whole chunk in turn, sentence ends
// first and then the pairs in their order. text must point to UTF-16 units when unicode is set,
// else to bytes, and count is in those units.
int32_t RunDeferredTagPasses(const TDeferredTagPasses& p, bool unicode, void* text, uint16_t* kinds, size_t count) {
  if (!p.wanted) return 0;
  if (unicode) {
    TDeferredTagWalk<char16_t> walk(p, static_cast<char16_t*>(text), kinds, count);
    walk.To(count);
    return walk.SentenceEnds();
  }
  TDeferredTagWalk<char> walk(p, static_cast<char*>(text), kinds, count);
  walk.To(count);
  return walk.SentenceEnds();
}

// The two tag marks are tested first, so they turn back into brackets and are not dropped with the
// units below 32. The result can be shorter than length, so positions in it need not match the
// chunk.
std::u16string TTextTagHandler::Above32PointerToWide(const char16_t* chars, size_t length) {
  std::u16string out;
  if (!chars) return out;
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = chars[i];
    if (c == kMarkedTagEnd) out += u'>';
    else if (c == kMarkedTagStart) out += u'<';
    else if (c >= 32) out += c;
  }
  return out;
}

std::u16string TTextTagHandler::Above32PointerToWide(const char* chars, size_t length) {
  std::u16string out;
  if (!chars) return out;
  for (size_t i = 0; i < length; ++i) {
    // Bytes are widened by number and not decoded with the code page: 0xE9 gives U+00E9 in any of
    // them.
    const char16_t c = Unit(chars[i]);
    if (c == kMarkedTagEnd) out += u'>';
    else if (c == kMarkedTagStart) out += u'<';
    else if (c >= 32) out += c;
  }
  return out;
}

std::vector<TStoredTagRec> TTextTagHandler::TagfileTagsAsStoredArray() const {
  std::vector<TStoredTagRec> out;
  out.reserve(ArrayOfTagfileTags_.size());
  for (const auto& t : ArrayOfTagfileTags_) out.push_back(t.FromSwapFile);
  return out;
}

TTagDisplay TTextTagHandler::TagToDisplay(int32_t index, bool replace) const {
  if (index < 0 || static_cast<size_t>(index) >= ArrayOfTagfileTags_.size()) return {};
  // The index counts from 0 and the tag number from 1, hence the + 1 below. The call asks for
  // UTF-16 alone, because the 8-bit form is then made with the handler's own code page.
  const TTagDisplayRec rec = TagRecToDisplayRec(ArrayOfTagfileTags_[static_cast<size_t>(index)].FromSwapFile);
  // Both forms: callers pick the one of their encoding.
  TTagDisplay d = TagDisplayTextPointer(rec, index + 1, true, replace);
  d.textA = To8Bit(d.text);
  if (d.textA.size() > 255) d.textA.resize(255);
  return d;
}

// Fits the kept tags to a text whose tags have been marked, where patterns with "<" would no
// longer match. It has to follow each preparation of the kept tags, since PrepareTags builds the
// patterns afresh from the stored ones.
void THitlinerTextTagHandler::ConvertToTag_on_in_sw_symbols() {
  ftag_starter_chars[ttho_keep] = std::u16string(1, kMarkedTagStart);
  ftag_ender_chars[ttho_keep] = std::u16string(1, kMarkedTagEnd);
  for (TextTagRec& t : ArrayOfTagfileTags_) {
    if (!t.prepared) continue;
    if (!t.compare_stringW.empty()) {
      t.compare_stringW[0] = kMarkedTagStart;
      // In "<p>" both ends change; "<p", left from "<p*>", has its first unit changed alone. The
      // length stays the same, so tag_comparison_length still holds.
      if (t.compare_stringW.back() == u'>') t.compare_stringW.back() = kMarkedTagEnd;
    }
    t.compare_stringA = To8Bit(t.compare_stringW);
    t.switch_off_wchar = kMarkedTagEnd;
    t.switch_off_char = static_cast<char>(kMarkedTagEnd);
  }
}

}  // namespace qs
