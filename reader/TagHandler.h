// The tag handler: which mark-up a computation keeps, excludes, translates
// or ignores, and which text markers (sentence, paragraph, heading and
// section starts and ends) it marks, chunk by chunk, in the chunk's text and
// its character-kind array. Kind words it writes:
//   0x0800        a blanked or marked tag character, or a later character
//                 of a translated tag
//   0x0801 + i    a character of kept tag i (0-based index in the keep list)
//   0x8800 + s    the first character of text marker slot s (14-21); the
//                 marker's other characters get 0x8800
//   0x880F        an automatic end of sentence (slot 15)
//   short_C1      the first character of a translated tag
// The handler is itself the keep list; it owns the exclusion list; the
// translation list belongs to its caller. Text routines come in two forms,
// for UTF-16 chunks (char16_t) and 8-bit chunks (char).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader/SectionStarts.h"
#include "reader/TagDisplay.h"
#include "reader/TagSwapLists.h"
#include "reader/TextPlaces.h"
#include "reader/TextSelection.h"
#include "settings/SettingsBlock.h"

namespace qs {

inline constexpr uint16_t kKindTag = 0x0800;
inline constexpr uint16_t kKindKeptTagBase = 0x0801;
inline constexpr uint16_t kKindMarker = 0x8800;
inline constexpr uint16_t kKindSentenceEnd = 0x880F;
inline constexpr int kFirstMarkerSlot = 14;
inline constexpr int kLastMarkerSlot = 21;
inline constexpr int kSentenceEndSlot = 15;  // the automatic end of sentence
inline constexpr int kMarkerSlots = 8;
// Characters a marked unwanted tag's brackets become.
inline constexpr char16_t kMarkedTagStart = 25;
inline constexpr char16_t kMarkedTagEnd = 24;

enum TTagHandleOperation { ttho_keep = 0, ttho_exclude = 1 };

// One prepared tag.
struct TextTagRec {
  TStoredTagRec FromSwapFile;
  std::string compare_stringA;
  std::u16string copy_of_tag;
  std::u16string compare_stringW;
  std::string compare_string_restA;
  std::u16string compare_string_restW;
  bool delete_all_middle = false;
  std::u16string wildcard_widestring_section;
  char16_t switch_off_wchar = 0;
  char switch_off_char = 0;  // its 8-bit form
  int32_t tag_comparison_length = 0;
  bool has_tag_wildcards = false;
  bool is_section_tag = false;
  bool prepared = false;  // false for an empty tag, which is never searched
};

// One text marker.
struct TextMarkerTagrec {
  std::u16string tag;            // wildcards converted
  std::u16string tag_wildcards;  // first to last wildcard code
  std::u16string tag_end;        // after the last wildcard code
  std::string tagA, tag_wildcardsA, tag_endA;
  int32_t tag_wildcard_pos = 0;  // 1-based position of the first wildcard, 0 none
  int32_t tag_comparison_length = 0;
  bool auto_process = false;
};

// Asked about each kept tag found: returns the tag length to use; 0 or less
// drops the tag. Arguments: kinds, start of the chunk text, position, tag
// length, UTF-16 flag, the tag.
using TOnTagFoundHandler =
    std::function<int32_t(uint16_t* kinds, const void* text, size_t position, int32_t tag_length,
                          bool unicode, const TextTagRec& tag)>;

// What the handler reads from the shared settings at a refresh.
struct TTagHandlerSettings {
  std::u16string log_filename;
  bool logging = false;
  bool text_selecting_within = false;
  std::array<settings::TSelectTextFile_RecW, kSelectEntries> within_contexts{};
  int32_t cut_start_of_line = 0;
  bool tag_modified = false;
  int32_t tags_wanted = 0;
  bool tags_exclude_modified = false;
  int32_t tags_exclude_wanted = 0;
  bool tag_translate_modified = false;
  int32_t tags_translate_wanted = 0;
  settings::TTextsett_rec32 text_settings{};
};

// Reads them from the shared block.
TTagHandlerSettings ReadTagHandlerSettings();
// The unwanted-tag pairs of the shared text settings.
settings::TIgnore_tag_type ReadUnwantedTagsFromSettings();

// The text markers and unwanted tags of one chunk, as a reader may leave
// them to another thread when the automatic end of sentence is the only
// marker: everything the tag handler would use, so that no handler is
// touched there.
struct TDeferredTagPasses {
  bool wanted = false;
  bool sentence_ends = false;  // the automatic end-of-sentence marker
  int32_t span = 0;            // the longest a tag may be
  bool mark = false;           // unwanted tags marked, else blanked
  int pairs = 0;               // unwanted tag pairs
  std::array<char16_t, 6> start{}, end{};
  std::array<char, 6> start8{}, end8{};  // in the handler's code page
  std::array<bool, 6> pair8{};           // one byte each in the code page
};

// Runs the passes on a chunk (8-bit or UTF-16) as the tag handler would run
// them; the sentence ends found.
int32_t RunDeferredTagPasses(const TDeferredTagPasses& p, bool unicode, void* text, uint16_t* kinds, size_t count);

// The automatic end-of-sentence marker over a chunk, a stretch at a time:
// To(hi) looks at the candidates before hi (reading on past it as it must)
// and goes on from there at the next call, so that calls up to the count
// mark what one walk over the whole chunk marks.
template <class C>
class TSentenceEndWalk {
 public:
  TSentenceEndWalk(const C* text, uint16_t* kinds, size_t count, int32_t span);
  // The walk begins at `from`, where a walk from the chunk's start would be
  // as it passes (SentenceEnds's cuts).
  void From(size_t from) { i_ = from; }
  void To(size_t hi);
  int32_t Found() const { return found_; }

 private:
  const C* text_;
  uint16_t* kinds_;
  size_t count_;
  size_t limit_;      // the span: how long a tag may be
  size_t tag_reach_;  // how far a "<" looks for its ">"
  size_t i_ = 0;      // where the walk goes on
  size_t no_end_before_ = 0;  // candidates before it look ahead to a lower case letter
  int32_t found_ = 0;
};

// The passes of RunDeferredTagPasses a stretch at a time: To(done) leaves
// every position before done as the whole of the passes leaves it. Each pass
// runs a span (the longest tag) behind the one before it, as far as that one
// can still change what follows where it stopped, and writes nothing the
// passes ahead of it have still to read.
template <class C>
class TDeferredTagWalk {
 public:
  TDeferredTagWalk(const TDeferredTagPasses& p, C* text, uint16_t* kinds, size_t count);
  // How far ahead of the finished positions the first pass runs.
  size_t Lead() const { return lead_; }
  void To(size_t done);
  int32_t SentenceEnds() const { return ends_.Found(); }

 private:
  const TDeferredTagPasses& p_;
  C* text_;
  uint16_t* kinds_;
  size_t count_;
  size_t span_;
  size_t lead_;
  TSentenceEndWalk<C> ends_;
  std::array<size_t, 6> pair_at_{};  // where each pair's pass goes on
};

class TTextTagHandler : public TTagsToKeepList {
 public:
  // Reads the unwanted-tag pairs from the shared text settings.
  TTextTagHandler(uint32_t lcid, uint16_t code_page);
  TTextTagHandler(uint32_t lcid, uint16_t code_page, const settings::TIgnore_tag_type& unwanted);
  ~TTextTagHandler() override = default;

  // ---- refresh ----
  void RefreshFromSettings(TTagsToTranslateList* translation);
  void RefreshFrom(const TTagHandlerSettings& s, TTagsToTranslateList* translation);
  void LoadCurrentTextMarkers();
  void LoadCurrentTextMarkersFrom(const TTagHandlerSettings& s);
  // Swap-file loads; the handler's lists are cleared first, so a missing
  // file leaves them empty.
  void LoadFromSwapFile();
  void LoadExcludeTagListFromSwapFile();
  void LoadTranslationTagsFromSwapFile(TTagsToTranslateList& translation);
  // Preparing the lists already in memory (the loads end with these).
  void PrepareKeepTags();
  void PrepareExcludeTags();
  void PrepareTranslationTags(const TTagsToTranslateList& translation);

  // ---- chunk work ----
  int32_t CheckBufferForTagFileMarkup(TTagHandleOperation op, bool storing_section_starts,
                                      char16_t* text, uint16_t* kinds, int32_t tag_span_limit,
                                      int32_t first_valid_char, size_t count);
  int32_t CheckBufferForTagFileMarkup(TTagHandleOperation op, bool storing_section_starts,
                                      char* text, uint16_t* kinds, int32_t tag_span_limit,
                                      int32_t first_valid_char, size_t count);
  int32_t CheckBufferForTranslationTags(char16_t* text, uint16_t* kinds, size_t count);
  int32_t CheckBufferForTranslationTags(char* text, uint16_t* kinds, size_t count);
  // Runs part(j) for every j below n, on other threads too when it can
  // (a reader's helpers); returns when all are done.
  using TPartRunner = std::function<void(size_t n, const std::function<void(size_t)>& part)>;
  // Unwanted tags marked or blanked. Given a runner and parts above 1, a
  // large chunk's tags are looked for in that many parts at once; the
  // chunk ends as one pass over it leaves it.
  void MarkUnwantedTags(char16_t start, char16_t end, char16_t* text, uint16_t* kinds, size_t count,
                        int32_t tag_span_limit, size_t parts = 1, const TPartRunner& run = {});
  void MarkUnwantedTags(char16_t start, char16_t end, char* text, uint16_t* kinds, size_t count,
                        int32_t tag_span_limit, size_t parts = 1, const TPartRunner& run = {});
  void BlankUnwantedTags(char16_t start, char16_t end, char16_t* text, uint16_t* kinds, size_t count,
                         int32_t tag_span_limit, size_t parts = 1, const TPartRunner& run = {});
  void BlankUnwantedTags(char16_t start, char16_t end, char* text, uint16_t* kinds, size_t count,
                         int32_t tag_span_limit, size_t parts = 1, const TPartRunner& run = {});
  // Text markers; given a runner and parts above 1, the automatic end of
  // sentence walks a large chunk in that many parts at once, marking what
  // one walk would.
  void CheckBufferForTextMarkerTags(const char16_t* text, uint16_t* kinds, size_t count,
                                    int32_t tag_span_limit, size_t parts = 1, const TPartRunner& run = {});
  void CheckBufferForTextMarkerTags(const char* text, uint16_t* kinds, size_t count,
                                    int32_t tag_span_limit, size_t parts = 1, const TPartRunner& run = {});
  int32_t AutoMarkSentenceEnds(const char16_t* text, uint16_t* kinds, size_t count, int32_t tag_span_limit);
  int32_t AutoMarkSentenceEnds(const char* text, uint16_t* kinds, size_t count, int32_t tag_span_limit);
  // Within-text selection with the contexts and line-start cut of the last refresh.
  bool HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, size_t count);
  bool HandleOnlyPartsOfText(char* text, uint16_t* kinds, size_t count);

  void ClearArrayOfTagsPresent();
  // Whether the text markers are the automatic end of sentence at most
  // (*sentence_ends: it is on), which a reader may leave to another thread.
  bool MarkersAreSentenceEndsAlone(bool* sentence_ends) const;
  // The passes of a chunk with those markers and the given unwanted tags.
  TDeferredTagPasses DeferredPasses(bool sentence_ends, bool unwanted, bool mark, int32_t span) const;
  // The automatic end-of-sentence marks of a chunk; their number. Given a
  // runner and parts above 1, a chunk of twice `least` units or more is
  // walked in parts cut where one walk over it passes in a known state.
  template <class C>
  static int32_t SentenceEnds(const C* text, uint16_t* kinds, size_t count, int32_t span, size_t parts = 1,
                              const TPartRunner& run = {}, size_t least = size_t{1} << 16);
  template <class C>
  static void UnwantedUnits(bool mark, C a, C b, C* text, uint16_t* kinds, size_t count, int32_t span,
                            size_t parts = 1, const TPartRunner& run = {});
  // The same for the starts at from..to-1 only (reading on up to the span).
  template <class C>
  static void UnwantedUnitsIn(bool mark, C a, C b, C* text, uint16_t* kinds, size_t count, int32_t span, size_t from,
                              size_t to);
  void ClearBeforeMulti_fileProcessing() { within_.ClearBeforeMulti_fileProcessing(); }
  const TPartsOfTextFileCountsRec& Parts_of_text_counts() const { return within_.Parts_of_text_counts(); }
  TWithinTextSelection& WithinSelection() { return within_; }

  // The characters of a found tag: 24 -> ">", 25 -> "<", others below 32 dropped.
  static std::u16string Above32PointerToWide(const char16_t* chars, size_t length);
  static std::u16string Above32PointerToWide(const char* chars, size_t length);
  std::vector<TStoredTagRec> TagfileTagsAsStoredArray() const;
  TTagDisplay TagToDisplay(int32_t index, bool replace_with_description) const;

  // ---- state ----
  const settings::TIgnore_tag_type& UnwantedTags() const { return fUnwantedTags; }
  void SetUnwantedTags(const settings::TIgnore_tag_type& t) { fUnwantedTags = t; }
  bool Use_Unicode() const { return fUse_Unicode; }
  void SetUse_Unicode(bool on) { fUse_Unicode = on; }
  TTagsToDeleteList& ExcludeTagList() { return FExcludeTagList; }
  void SetPreProcessTagFoundHandler(TOnTagFoundHandler h) { fTagFoundHandler = std::move(h); }
  // The reader's section-starts list and eight marker counters (not owned).
  void SetBufsSectionStarts(TSectionStartsList* list) { BufsSectionStarts = list; }
  void SetArrayOfTextMarkersFoundPtr(int32_t* counters) { ArrayOfTextMarkersFoundPtr = counters; }
  int32_t* MarkerCounters() { return ArrayOfTextMarkersFoundPtr ? ArrayOfTextMarkersFoundPtr : own_counters_.data(); }
  int32_t FileBytePos = 0;
  // Where the chunk's units lie in the file, for the section starts kept
  // (not owned; null: FileBytePos plus the units' bytes as they stand).
  const TTextPlaces* ChunkPlaces = nullptr;
  bool HandlingOnlyPartsOfText = false;
  bool HasMediaTags = false;
  bool HasSectionTags = false;
  int32_t CutStartOfTextLine() const { return cut_start_of_line_; }

  const std::vector<TextTagRec>& ArrayOfTagfileTags() const { return ArrayOfTagfileTags_; }
  const std::vector<TextTagRec>& ArrayOfTagFileExcludeTags() const { return ArrayOfTagFileExcludeTags_; }
  const std::vector<TTranslateTagRec>& ArrayOfTranslationTagfileTags() const { return ArrayOfTranslationTagfileTags_; }
  const std::array<TextMarkerTagrec, kMarkerSlots>& ArrayOfTextMarkers() const { return ArrayOfTextMarkers_; }
  const std::u16string& TagStarterChars(TTagHandleOperation op) const { return ftag_starter_chars[op]; }
  const std::u16string& TagEnderChars(TTagHandleOperation op) const { return ftag_ender_chars[op]; }

 protected:
  // Called after the keep tags are loaded (the vedivarance form converts them).
  virtual void AfterKeepTagsLoaded() {}
  void PrepareTags(TTagHandleOperation op, const std::vector<TStoredTagRec>& stored,
                   std::vector<TextTagRec>& out);
  std::string To8Bit(const std::u16string& s) const;
  // An unwanted-tag pair as one byte each in the code page (false: either
  // takes more, and the pair is left out of 8-bit text).
  bool PairInCodePage(char16_t a16, char16_t b16, char* a, char* b) const;

  template <class C>
  int32_t TagFileMarkup(TTagHandleOperation op, bool storing, C* text, uint16_t* kinds,
                        int32_t span, int32_t first_valid, size_t count);
  template <class C>
  int32_t Translate(C* text, uint16_t* kinds, size_t count);
  template <class C>
  void Unwanted(bool mark, char16_t a, char16_t b, C* text, uint16_t* kinds, size_t count, int32_t span,
                size_t parts, const TPartRunner& run);
  template <class C>
  void Markers(const C* text, uint16_t* kinds, size_t count, int32_t span, size_t parts, const TPartRunner& run);

  TOnTagFoundHandler fTagFoundHandler;
  settings::TIgnore_tag_type fUnwantedTags{};
  bool fUse_Unicode = false;
  TWithinTextSelection within_;
  int32_t cut_start_of_line_ = 0;
  TTagsToDeleteList FExcludeTagList;
  std::u16string ftag_ender_chars[2];
  std::u16string ftag_starter_chars[2];
  std::vector<int32_t> FirstArrayOfTags[2];
  TSectionStartsList* BufsSectionStarts = nullptr;
  std::vector<TextTagRec> ArrayOfTagFileExcludeTags_;
  std::array<TextMarkerTagrec, kMarkerSlots> ArrayOfTextMarkers_{};
  std::vector<TTranslateTagRec> ArrayOfTranslationTagfileTags_;
  std::vector<std::string> translation_long_formsA_;
  std::vector<TextTagRec> ArrayOfTagfileTags_;
  int32_t* ArrayOfTextMarkersFoundPtr = nullptr;
  std::array<int32_t, kMarkerSlots> own_counters_{};
};

// The vedivarance form: its unwanted tags are marked (25 for the opening,
// 24 for the closing character) instead of blanked, so its keep tags are
// converted to match the marked form.
class THitlinerTextTagHandler : public TTextTagHandler {
 public:
  using TTextTagHandler::TTextTagHandler;
  void ConvertToTag_on_in_sw_symbols();

 protected:
  void AfterKeepTagsLoaded() override { ConvertToTag_on_in_sw_symbols(); }
};

// ---- blanking routines on a chunk and its kinds ----

// Characters after the first and before the last whose kind has a bit of
// `kind_class` (and not 0x800), between two neighbours whose kinds have a
// bit of `surrounding`, become spaces (kinds unchanged).
void BlankOutMidWordPunctuation(char16_t* text, const uint16_t* kinds, uint16_t kind_class,
                                uint16_t surrounding, size_t count);
void BlankOutMidWordPunctuation(char* text, const uint16_t* kinds, uint16_t kind_class,
                                uint16_t surrounding, size_t count);
// Characters whose kinds have a bit of the class (and not 0x800) become spaces.
void BlankOutUnwantedsTest(char16_t* text, const uint16_t* kinds, uint16_t kind_class, size_t count);
void BlankOutUnwantedsTest(char* text, const uint16_t* kinds, uint16_t kind_class, size_t count);
// Characters whose kind equals the class become `replacement`, except those
// of the hit (hit_position, hit_length).
void BlankOutUnwanteds(char16_t* text, const uint16_t* kinds, size_t count, size_t hit_position,
                       uint16_t kind_class, char16_t replacement, size_t hit_length);
void BlankOutUnwanteds(char* text, const uint16_t* kinds, size_t count, size_t hit_position,
                       uint16_t kind_class, char replacement, size_t hit_length);
// Removes characters whose kind equals the class, closing the gaps; returns
// the new count (the kinds are not shifted).
size_t ShrinkOutUnwanteds(char16_t* text, const uint16_t* kinds, uint16_t kind_class, size_t count);
size_t ShrinkOutUnwanteds(char* text, const uint16_t* kinds, uint16_t kind_class, size_t count);
// Every word holding a digit (bounded by kinds with a bit of 0x8868) gets
// kind words of 0; returns the number of such words.
int32_t RemoveNumbers(uint16_t* kinds, size_t count);

}  // namespace qs
