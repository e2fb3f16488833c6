// TVedivaranceList: the lines of one vedivarance (TVedivaranceEntry rows),
// as the search fills them: the per-search-word hit counters and the limit,
// the widest hit, access to a row's record, the stop-list hook, conversion
// to UTF-16 and the sorts a run asks for. List type 10, grid kind 0; the
// set column is 2.
//
// The holder links its settings record and its file list (conc_settings,
// file_list): the sorts keep their keys and case flags in the settings
// (offsets 1745-1750) and the file name of a line comes from the file list.
// Both may be null (a list on its own sorts with case-sensitive keys and
// names a line's text by its number). It links its saved tags too
// (saved_tags), which a shown line's tags are translated by. Beyond these
// links the list sees only the base holders of engine/ and results/; only
// the re-reading of a line (LineReReading.cpp) runs the holder's text reader.
//
// Sort keys (Set1Sort, low seven bits): 0..10 the word at span positions
// 45..55 (key k: position 45 + k), 11 the first context word, 12 the set
// string, 13 file name, 14 date, 15 tag context, 16 tag distance, 17 file
// percentage, 18 word number, 19/21/23/25 sentence, paragraph, heading,
// section number, 20/22/24/26 the position within those units, 27 contextual
// frequency (against the holder's reference word list), 28 the
// highlighted-collocate count, 29 the whole line, 30 byte position. Keys
// above 30 compare nothing at their level.
//
// Sources: VedivaranceList.cpp (the line store, finding, merging),
// VedivaranceListSort.cpp (the sort keys, the sorts and the values they
// compare), VedivaranceListDisplay.cpp (number columns, the line as shown,
// the grid cell), LineReReading.cpp (a line rebuilt from its source text).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/process_state.h"
#include "results/BaseLemmaMatchCapableList.h"
#include "results/Signatures.h"
#include "settings/SettingsBlock.h"
#include "vedivarance/CountingWords.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/HitPositions.h"
#include "vedivarance/LineDisplayEngine.h"
#include "vedivarance/SavedTags.h"

namespace qs { struct TStoredTagRec; class TBaseSearchItems; class T_WholeWordlistHolder; }

namespace qs {

inline constexpr uint8_t kVedivaranceGridKind = 0;
inline constexpr int32_t kVedivaranceKeyCount = 31;  // keys 0..30

// The highlighted collocate.
struct TVedivaranceHighlightRec {
  bool active = false;
  bool all = false;
  bool only_left = false;
  bool only_right = false;
  int32_t sw_number = 0;
  int32_t instances = 0;
  std::u16string colloc_w;
  uint8_t span_pos = 0;  // 101: every position of the collocate span
};

// The list-sort comparison of the cluster and pattern computations: yields to
// the process, then puts the larger frequency first (equal gives 0). freq
// reads an item's frequency.
template <class Item, class Freq>
int CompareFrequencyDescending(const Item& a, const Item& b, Freq freq) {
  rt::MaybeYield();
  const auto fa = freq(a), fb = freq(b);
  return fa > fb ? -1 : fa < fb ? 1 : 0;
}

class TVedivaranceList;
class THitlinerBufferProcessor;
template <class List>
class TSortKeyTable;

// Told of the lines a list adds and of a line about to be removed, on the
// thread that set it as its observer (the line words taken while a search
// adds lines, DerivedLineWords.h).
class TLineObserver {
 public:
  virtual void LineAdded(const TVedivaranceList& list, int32_t row) = 0;
  virtual void LineRemoving(const TVedivaranceList& list) = 0;

 protected:
  ~TLineObserver() = default;
};
// The line observer of the calling thread (null: none).
TLineObserver*& ThreadLineObserver();

// The word sort keys of a run's lines numbered while the search adds them,
// block by block on the worker that takes the lines' words
// (line_words::TLineWordsAhead): each spelling of each word level gets a
// number and its collation key when first met, so that after the search
// only the spellings' ranks and the order remain. Made for the sort levels
// of settings record at the start; the list's MakeWordSortKeysAhead takes
// them (TakeWordKeysMadeDuringSearch) only while the rows are those
// numbered, the levels, case and locale the same and the text UTF-16.
class TWordKeysDuringSearch {
 public:
  TWordKeysDuringSearch(const TVedivaranceList& list, const settings::TConcSettingsRec32& s);
  // Some level compares words.
  bool Wanted() const { return !distinct_.empty(); }
  // Numbers the words of a block of lines, rows first_row onwards (any
  // thread; a failure refuses the keys).
  void Block(const TVedivaranceEntry* const* entries, size_t n, int32_t first_row) noexcept;
  void Refuse();
  // A sort took its keys from these (else it made its own).
  bool Used() const { return used_; }

 private:
  friend class TVedivaranceList;
  bool used_ = false;
  struct TLevel {
    int32_t level;
    uint8_t span;
    bool case_sensitive;
    int32_t same_as;  // an earlier entry of levels_, or -1
  };
  // Adds the word level of sort key `key` (0..10) to levels; a level
  // comparing the word and case of an earlier one takes its keys (same_as),
  // the others are listed in distinct.
  static void AddLevel(std::vector<TLevel>& levels, std::vector<size_t>& distinct, int32_t level, int32_t key,
                       bool case_sensitive);
  struct TNumberedBlock {
    int32_t first_row = 0;
    // The block's entries, as a digest (TRowsDigest): its rows must hold them still.
    size_t rows = 0;
    uint64_t entries_digest = 0;
    std::vector<std::vector<uint32_t>> ids;  // by distinct level, by row of the block
  };
  const TVedivaranceList& list_;
  uint32_t lcid_ = 0;
  int32_t levels_in_use_ = 0;
  std::array<int32_t, 3> keys_{};
  std::vector<TLevel> levels_;
  std::vector<size_t> distinct_;
  std::mutex mu_;
  bool refused_ = false;
  std::vector<TNumberedBlock> blocks_;
  struct TSpellings {
    line_counting::TCountingWords words;  // numbered in order of first occurrence
    std::vector<std::string> collation;   // by number
  };
  std::vector<TSpellings> spellings_;  // by distinct level
};

class TVedivaranceList : public TQSBaseLemmaMatchCapableList, public TLineTextNamer {
 public:
  TVedivaranceList(TQSBaseHolder* holder, TEntryClass entry_class, int32_t signature,
                   TTextoriumList list_type = lt_vedivarance, uint8_t grid_kind = kVedivaranceGridKind);
  ~TVedivaranceList() override;
  // Writes marks of a set or joined search words into the source texts
  // (SourceTextMarks.cpp): ModifyVedivaranceSourceTexts there.
  int32_t ModifySourceTexts(int32_t how, char16_t SW_char, const std::u16string& initials, bool dated) override;

  // ---- links set by the holder (not owned) ----
  settings::TConcSettingsRec32* conc_settings = nullptr;
  THitlinerFilenamelist* file_list = nullptr;
  const TBaseSearchItems* search_items = nullptr;  // the typed search words
  // The reference corpus of the contextual frequency (null: none loaded).
  T_WholeWordlistHolder* reference_wordlist = nullptr;
  // The holder's saved tags, which a shown tag may be translated by (null: none).
  const TarrayOfSavedTags* saved_tags = nullptr;

  // ---- rows ----
  // Appends the line; the widest hit follows. Returns its row.
  int32_t Add(std::unique_ptr<TQSBaseListObject> entry) override;
  // Makes a line of the record and appends it.
  int32_t AddLine(THitlinerEntryRec&& rec);
  void Remove(int32_t row) override;
  TVedivaranceEntry* VedivaranceEntry(int32_t row) const;
  // The record of a row as it stands (nullptr for no line).
  const THitlinerEntryRec* HitlinerData(int32_t row);
  THitlinerEntryRec* MutableHitlinerData(int32_t row);
  // The record of a row; with rereading, a line holding fewer than 5000
  // characters of context is first rebuilt from its source text with 2000
  // more (the source read around the hit; a missing text is marked
  // missing, status 2, and read no more). The rebuilt record is returned.
  const THitlinerEntryRec* HitlinerData(int32_t row, bool rereading);
  int32_t FattestHit() const { return fFattest_hit; }

  // ---- lines kept short ----
  // The search keeps its lines whole until they hold this many bytes; past
  // them it keeps each line short (HitlinerEntry.h), so that a search of a
  // frequent word grows by its lines' records, not by their context.
  static constexpr int64_t kWholeLineBytes = int64_t{8} << 20;
  // True while the bytes of one more whole line fit; counts them.
  bool TakeWholeLineBytes(int64_t bytes);
  int64_t WholeLineBytesLeft() const { return whole_line_bytes_left_.load(std::memory_order_relaxed); }
  // A new search: the whole lines start again from kWholeLineBytes (and the
  // strips from kLineStripBytes).
  void ResetWholeLineBytes();
  // Tests: another limit (-1: kWholeLineBytes again).
  static void SetWholeLineBytesForTests(int64_t bytes);
  // Past the whole lines, the whole texts of short lines are held in strips
  // (HitlinerEntry.h) while these bytes last: lines found one after another
  // share most of their text, so the strips of a search of a frequent word
  // hold about its texts' characters once, and its lines are shown, saved
  // and exported without reading the texts again. Later lines are read again.
  // Whole strips go to the list's scratch file (StripFile), not memory.
  static constexpr int64_t kLineStripBytes = int64_t{256} << 20;
  // The scratch file the strips of the current search are moved to, made at
  // the first call of the search (null when none can be made: the strips
  // then stay in memory). Any thread.
  std::shared_ptr<rt::ScratchFile> StripFile();
  // True while a strip of this many bytes more fits; counts them (any thread).
  bool TakeStripBytes(int64_t bytes);
  bool StripBytesLeft() const { return strip_bytes_left_.load(std::memory_order_relaxed) > 0; }
  // Tests: another limit (-1: kLineStripBytes again).
  static void SetLineStripBytesForTests(int64_t bytes);
  // Tests: the readings of texts made so far to give short lines their text.
  static int64_t LineReadingsForTests();
  // The characters to save the search kept its short lines with.
  int32_t short_line_characters = 0;
  // A short line's whole text read again from its source around the hit
  // (a wider read when the first gives too little) and checked against the
  // line's hash; when no read gives it, the kept part at its place in spaces.
  THolderWord WholeLineOf(const TVedivaranceEntry& e) const override;
  // The whole text of short line e as read ahead for its row, in place (null
  // when it was not read ahead); valid until the list reads ahead again. A
  // reader that copies the line at once needs no copy of its own.
  const void* LineReadAheadFor(const TVedivaranceEntry& e);
  // Once rows are asked in their order (a save, an export, the lines one
  // by one), reads ahead the whole texts of the short lines of rows [row,
  // row + kWholeLinesAhead), unless row lies within those read last: the
  // lines of one chunk of a text are read with one reading of it.
  void WholeLinesAheadFor(int32_t row);
  static constexpr int32_t kWholeLinesAhead = 32768;
  // As many rows more as whole lines of this many bytes take: each chunk of
  // a text is read again once for the lines of all the rows ahead, and a
  // pass over a long list sorted away from the text's order reads each
  // chunk once for every such window of rows.
  static constexpr int64_t kWholeLinesAheadBytes = int64_t{256} << 20;
  static constexpr size_t kLeastLinesAChunk = 24;
  // A search with hit_positions.active keeps its hits there and adds no
  // lines (HitPositions.h).
  THitPositionStore hit_positions;
  // The lines a search found: the rows, or the hits kept without lines.
  int32_t LinesFound() const { return hit_positions.active ? hit_positions.Count() : Count(); }

  // True when the lines found reach fsearch_words_to_seek x entries_wanted, the
  // product taken in single precision and rounded half to even.
  bool VedivaranceLimitReached(int32_t entries_wanted) const;
  // Sets the number of planned searches and gives every search word a
  // counter of 0; clears sw_limit_reached.
  void ResetSearchWordCounters(int32_t search_words);

  // ---- slots ----
  bool CanDeleteRandomly() const override { return true; }
  int32_t Cumulative_distinguisher() const override { return -1; }
  bool ColumnCanSelectForStatusbar(int32_t column) const override { return column != 1; }
  int32_t PredefinedSetColumnNumber() const override { return kVedivaranceSetColumn; }
  // The standard headings of list type 10 (the exports go by them).
  TGridHeaderList CopyOfBaseHeadings() const override;
  // Deletes (undoably) every line not yet deleted whose search word, as it
  // stands in the line, equals the stop word ignoring the case of A-Z, and
  // counts it in the stop-list tokens.
  void HandleAStop(const TMatchEntryRec* t, TCaseSensitivity case_sensitivity, bool in_unicode,
                   bool consider_affixes, int32_t this_one, int32_t out_of) override;
  void ConvertEntriesToUnicode(uint16_t cp) override;
  // The search word of a line as it stands in it (position 50).
  std::u16string SearchWordInLine(const THitlinerEntryRec& rec) const;

  // ---- row data ----
  // The number of a column: 0 the row number, 4 word number, 5/7/9/11 the
  // sentence, paragraph, heading, section number, 6/8/10/12 the position in
  // those units (TextUnitPositionRecord), 15 the file percentage; columns 5
  // to 12 hold no number for a line without unit figures; columns above 15
  // the engine's parsed values.
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  // The position p of a line within a unit of n: total n - 1 (n when not
  // above 1), count and value p - 1 (p when not above 1), labelled in
  // tokens; with percentages shown, a positive value becomes its share of
  // the total in the shared per-million display.
  TNumberDisplayAndSinglesRec TextUnitPositionRecord(const TSearchStatsRec& extras, int32_t unit) const;

  // The line of a row as shown (column 1): stored tag brackets restored,
  // cut at the end of its file, the hit blanked to the widest hit when the
  // settings blank hits, the colour spans built, cut to whole sentences or
  // to the tag pair as the display options say (bits 3 and 4), trailing
  // white space replaced by one blank. Empty for a row without text.
  std::u16string BuildDisplayedLine(int32_t row);
  // The colour spans of a row's words into SortAndTagPosList: the search
  // word (3), the highlighted collocate (2, with the search word when the
  // line has any), the words of the word sort levels (their level's kind),
  // the context words (1); shift moves the words right of the hit. Given
  // the shown text's length, the tag runs starting within it are added too
  // (within the settings' tag distance of the midpoint; hidden by their kind).
  // Given the shown text, a search word holding "<" gets its tag part and
  // its length from it.
  void BuildColourSpans(const TVedivaranceEntry& e, int32_t shift = 0, int32_t shown_length = -1,
                        const std::u16string* shown = nullptr);

  // The grid cell of a row: column 1 the line as shown, centred on the hit
  // (the whole shown line in second_text; with markers shown, the context
  // and search-word markers inserted), 2 the category string, 3 the tag
  // context, 13 the file name (empty while hits are blanked), 14 the date;
  // number columns from NumericalData. Rows are drawn with re-reading when
  // releia_arquivo is set.
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  // The hit's start (from 0) in the drawn cell text: the first search-word span.
  bool ConcHitStartFromSpans(const TGrid_data_rec& cell, int64_t& start) override;
  // Every line's search word as drawn becomes its category string (column 2).
  void CopySearchWordHitsToSetColumn();
  // The mean frequency rank, in the reference word list, of the line's words
  // that do not begin with a capital (a word not in it counts as the list's
  // rows + 1000); 1 without a reference list, 0 when no word counted.
  int32_t ContextualFrequency(const TVedivaranceEntry& e);

  // ---- highlight ----
  void ClearHighlightRec() { HighlightRec = TVedivaranceHighlightRec{}; }
  void ClearHighlightCollocFreqs();
  // How many words of the line's collocate span equal the highlighted
  // collocate (at span_pos, or anywhere when span_pos is 101); cached in the
  // line. A span_pos outside the span gives 0 and caches nothing.
  // Words compare with the case flag of sort level `level` (the level whose
  // key asks for the count).
  int32_t HighlightedCollocateCount(TVedivaranceEntry& e, int32_t level = 0);

  // ---- values the sort keys compare ----
  // The first context word of the line; empty when it has none.
  std::u16string FirstContextWord(const TVedivaranceEntry& e) const;
  static int32_t TagContextDistance(const TVedivaranceEntry& e) {
    return e.data().base.tag_context_distance_from_SW;
  }
  // The position of the line within text unit 1..4 (sentence, paragraph,
  // heading, section): the position itself when plain, else as a percentage
  // of the unit's count. The sort keys pass plain = not percentage_display.
  static float TextUnitPositionValue(const TSearchStatsRec& extras, bool plain, int32_t unit);
  // The tag context from a character offset (bytes for 8-bit text); an
  // absent context, or an offset beyond it, gives the empty string.
  std::u16string TagContextFrom(const void* tag_context, bool unicode, int32_t offset) const;
  // Column 13 of a line: the full name of its text when the status bar
  // shows or the settings ask for full paths, else the name alone; empty
  // without a file list.
  std::u16string ShownFileNameOf(const TVedivaranceEntry& e) const override;
  // The whole line of a row equal to word under the holder's locale; -1 when none.
  int32_t Find_Word(const std::u16string& word) override;
  // Find_PosWord is the engine's: it matches a line's whole text (its main
  // word), upper-cased with the holder's locale unless case-sensitive.
  // The base's lines and the typed search words.
  std::vector<std::u16string> DetailsOfCurrentSettings() override;
  // The typed-in search words of the holder's search-word list (none
  // without one).
  std::vector<std::u16string> SearchWordsAsStringlist() const override;
  // Some line has no context words.
  bool AnyUnknownAverageWordFrequency() const;
  // The workbook title notes whole sentences when the display options hold
  // "Sentence only" (value 8).
  bool SentenceOnlyExport() const override;
  // Every line's tag runs take the colours of the stored tags; marks the list modified.
  void ChangeTagColours(const std::vector<TStoredTagRec>& tags);
  // The other list's file and search-word numbers are offset by 536870911
  // (the holder maps them afterwards); marks the list modified (0x10).
  bool MergeWith(TQSBaseLemmaMatchCapableList& Another) override;
  static constexpr int32_t kMergeNumberOffset = 536870911;

  // ---- sorting ----
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void Set2Sorts(int32_t one, int32_t two);
  void SetThreeSorts(int32_t one, int32_t two, int32_t three);
  void Set3Sorts(int32_t one, int32_t two, int32_t three) override { SetThreeSorts(one, two, three); }
  void SetSecondSortAsWordSort() override { Set1Sort(1, 4); }
  // The engine's defaults, then file name ascending at level 0.
  void SetSortSettingsToDefault(bool clearing) override;
  // File name, then word number.
  void EnsureAlphabeticalAscendingSort() override;
  // Sorts every line by its search word, then the word before it, ascending.
  // The sort keys kept in the settings stay as they were.
  void SortAlphabeticallyAscending() override;
  // Each level ascending when its key is below 12 or is 28 or 29.
  void SetSortDirectionsFromKeys();
  // The comparison flags of a level from the settings' case flag.
  void TryToSetCaseSensitivity(int32_t level);
  // Sorting by words spreads the rows over the word-list workers
  // (CorpusThreads), this many rows a worker at least.
  static constexpr size_t kRowsPerSortWorker = 32768;
  void DoASort(int32_t column, int32_t first, int32_t last) override;
  // Makes the word sort keys of every row for the sort levels set now, on
  // at most `threads` threads, ahead of the next DoASort of all rows, which
  // takes them while the rows, levels, case flags and locale are still those
  // (else it makes its own). It only reads the rows and writes the keys and
  // each entry's sort slot: it may run on a worker while other work reads the
  // rows, but no other operation of the list may run meanwhile.
  void MakeWordSortKeysAhead(int32_t threads);
  // Keys numbered while the search added the rows, for the next
  // MakeWordSortKeysAhead, which takes them when they still fit (else
  // makes its own).
  void TakeWordKeysMadeDuringSearch(std::shared_ptr<TWordKeysDuringSearch> keys) { search_keys_ = std::move(keys); }
  void CompleteResort(int32_t column) { DoASort(column, 0, Count() - 1); }
  // The same after the holder takes the locale.
  void CompleteResort(uint32_t lcid, int32_t column);
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  // The span position a word key compares (key 0..10: 45 + key).
  static uint8_t SortSpanFromSort(int32_t key);

  // Records each line's text as its file entry's original number, when the
  // file list does not know them yet.
  void RebuildFilenameFilenumbersFromConcLines(THitlinerFilenamelist& files);

  // ---- fields ----
  std::u16string tag_string_only_on, tag_string_only_off;
  std::array<uint32_t, 3> fSpecialCmpFlags{};
  int32_t fsearch_words_to_seek = 1;
  uint8_t fcurrentsort_span = kSpanCentre;
  bool fAtFileEdge[2] = {false, false};
  uint8_t fSpare_colours[192] = {};
  bool fHasTagFileData = false;
  THitlinerFilenameEntry* current_ConcFileEntry = nullptr;
  TVedivaranceHighlightRec HighlightRec;
  bool Dud_CNC_Filenames_found = false;
  bool vedivarance_textOnly = false;
  bool releia_arquivo = false;
  std::u16string last_filename_to_reread;
  int32_t attempts_to_reread_source_file = 0;
  bool sw_limit_reached = false;
  std::vector<int32_t> sws_found_counter;
  // Builds the lines `rows` (of one text) again from their source text as
  // the search builds a line in the middle of a chunk (text, midpoint, sort
  // and collocate positions, tag positions and tag context), `wanted`
  // characters centred on each hit, from one window of window_bytes from
  // byte `from`: for lines whose hits lay near a chunk's edge. A line built
  // is then held whole (also one that was kept short); the others stay as
  // they were. The number of lines built.
  int32_t BuildLinesFromSource(const std::vector<int32_t>& rows, int32_t wanted, uint32_t from, uint32_t window_bytes);

  // The colour spans of the line being drawn, and the engine's cutting of
  // its shown text into plain, tag and word pieces.
  TSortAndTagMergedList SortAndTagPosList;
  TWordsAndTagsDisplayer WordsAndTagsDisplayer;
  // The engine's untyped hook: the spans above.
  void* SortAndTagList() override { return &SortAndTagPosList; }

 private:
  // The sort keys (above): each key's comparison of a line with the
  // level's pivot and what a new pivot notes.
  static const TSortKeyTable<TVedivaranceList>& SortKeys();
  static const TSortKeyTable<TVedivaranceList>& sort_keys_;
  bool LevelCaseSensitive(int32_t level) const;
  std::u16string WordAtSpan(const TVedivaranceEntry& e, uint8_t position) const;
  // The word in place (UTF-16 lines) or converted into buffer (8-bit lines).
  std::u16string_view WordViewAtSpan(const TVedivaranceEntry& e, uint8_t position, std::u16string& buffer) const;
  // The word a sort-info record places in a line, checked against the line's
  // length; in place (UTF-16 lines) or converted into buffer (8-bit lines).
  std::u16string_view WordOfLine(const THitlinerEntryRec& rec, const TSortInfoRec& w, std::u16string& buffer) const;
  // The same for a line known to hold no zero before length (or to end there).
  std::u16string_view WordOfMeasuredLine(const THitlinerEntryRec& rec, const TSortInfoRec& w, size_t length,
                                         std::u16string& buffer) const;
  std::u16string FileNameOf(const TVedivaranceEntry& e) const;
  int32_t fFattest_hit = 0;
  std::array<const TVedivaranceEntry*, 3> pivot_{};
  std::array<std::u16string, 3> base_word_;
  // For the word levels of the sort under way: each line's word as its rank
  // among the distinct words in collation order (made once per sort, indexed
  // by the line's sort slot), and the pivot's rank.
  void MakeWordSortKeys(int32_t first, int32_t last, int32_t threads = -1);
  // What the word keys were made for: rows, levels (key, case flag, direction) and locale.
  struct TWordKeysMadeFor {
    int32_t rows = -1;
    int32_t levels = 0;
    std::array<int32_t, 3> keys{};
    std::array<bool, 3> case_sensitive{};
    std::array<bool, 3> ascending{};
    uint32_t lcid = 0;
    bool operator==(const TWordKeysMadeFor&) const = default;
  };
  TWordKeysMadeFor WordKeysFor() const;
  friend class TWordKeysDuringSearch;
  std::shared_ptr<TWordKeysDuringSearch> search_keys_;
  // The word keys of every row from those numbered during the search; false
  // (nothing changed) when they do not fit the rows, levels, case or locale.
  bool WordKeysFromSearch(TWordKeysDuringSearch& s);
  // Set by MakeWordSortKeysAhead; rows -1: no keys made ahead.
  TWordKeysMadeFor keys_made_ahead_for_;
  // Sorts rows first..last by number keys alone when every level in use is
  // a word level or a line's number (word, byte position); false otherwise.
  bool SortedByNumberKeysAlone(int32_t first, int32_t last);
  // The order SortedByNumberKeysAlone gives (row numbers; empty when it
  // leaves the rows as they are), without changing the list; false when the
  // keys alone do not give it. Yields to the host only when `yielding`.
  bool NumberKeysOrder(int32_t first, int32_t last, bool yielding, std::vector<int32_t>& order);
  // The order made with the keys ahead, when the keys alone gave it.
  std::vector<int32_t> order_made_ahead_;
  // The entry of each row when the keys were made ahead.
  std::vector<const TQSBaseListObject*> rows_made_ahead_;
  const uint32_t* WordSortKeyOf(const TVedivaranceEntry& e, int32_t level) const;
  std::array<std::vector<uint32_t>, 3> word_keys_;
  // The word keys are of rows keys_first_ onwards in slot order (the row's
  // slot is row - keys_first_), and every row of them had an entry.
  int32_t keys_first_ = 0;
  bool keys_whole_ = false;
  // Rebuilds the line of e from its source text (HitlinerData's re-reading).
  void ReReadLineFromSource(TVedivaranceEntry& e);
  // Reads the text of rec's line again around its hit into rec (conc_line,
  // midpoint, tag positions), wanted characters centred on it, from
  // left_bytes before the hit, window_bytes in all. False when the text is
  // missing (its status set) or cannot be read.
  // as_searched (a short line): within the bytes the search read it from,
  // decoded as it decoded them, its hit found by its text near its byte.
  // probe_bytes: of the text's start, to decide its encoding (0: the usual).
  bool ReadLineAgain(THitlinerEntryRec& rec, int32_t wanted, uint32_t left_bytes, uint32_t window_bytes,
                     const THitlinerEntryRec* as_searched = nullptr, uint32_t probe_bytes = 0);
  static constexpr uint32_t kShortProbeBytes = 4096;
  std::atomic<int64_t> whole_line_bytes_left_{kWholeLineBytes};
  std::atomic<int64_t> strip_bytes_left_{kLineStripBytes};
  std::mutex strip_file_mu_;
  std::shared_ptr<rt::ScratchFile> strip_file_;
  bool strip_file_tried_ = false;
  // Runs the text reader over the text of rec's line in re-read mode, set up
  // by set_up; false when the text is missing or cannot be read. A reading
  // for the search itself (`for_search`) is not counted among the texts read
  // again to show lines (LineReadingsForTests).
  // `read` is called with the reader once it has read.
  bool RunLineReader(const THitlinerEntryRec& rec, int32_t wanted, bool as_searched,
                     const std::function<void(THitlinerBufferProcessor&)>& set_up, bool for_search = false,
                     const std::function<void(THitlinerBufferProcessor&)>& read = {});
  // The whole texts read ahead, by row from ahead_first_ (with what names
  // the line: an entry freed and made again at the same place is another
  // line); a row without one has no word.
  struct TAheadLine {
    uint32_t byte_position = 0;
    int32_t word_num = 0;
    THolderWord word;
  };
  std::vector<TAheadLine> ahead_;
  int32_t ahead_first_ = 0, ahead_end_ = 0;
  // The entries of those rows then: rows since sorted, deleted or added
  // are read ahead afresh.
  std::vector<const TVedivaranceEntry*> ahead_rows_;
  // The window's place of each row's entry, made when a row far from the
  // one asked last is first asked for.
  std::unordered_map<const TVedivaranceEntry*, int32_t> ahead_slots_;
  // The place of a line's entry in the window (-1: not in it).
  int64_t AheadSlotOf(const TVedivaranceEntry& e);
  static constexpr int64_t kNearRowsLookedAt = 8;
  // Rows asked one after the other so far, and the last asked.
  int32_t in_order_ = 0, last_row_asked_ = -2;
  static constexpr int32_t kRowsInOrderBeforeAhead = 16;
  static constexpr int32_t kRowsPassedOverInOrder = 8;
  // A line holds a highlight count (set by HighlightedCollocateCount) that
  // ClearHighlightCollocFreqs has not yet cleared.
  bool highlights_held_ = false;
  // The contextual frequencies of the sort under way, by line.
  std::unordered_map<const TVedivaranceEntry*, int32_t> contextual_frequencies_;
  int32_t CachedContextualFrequency(const TVedivaranceEntry& e);
  // Where the last drawn cell's text starts in its shown line (characters
  // cut from the front; negative: blanks put in front).
  int32_t last_centre_offset_ = 0;
  // The midpoint of the last shown line once hidden tags were taken out.
  int32_t shown_midpoint_ = 0;
  void AddTagSpans(const THitlinerEntryRec& rec, int32_t shown_length, int32_t shift);
  // Hidden tags are taken out of the shown text, shown ones replaced by a
  // shorter translation from the saved tags; later spans move left.
  void ApplyTagsToShownText(std::u16string& s, int32_t& midpoint);
  // Inserts the context and search-word markers into a line cell.
  void InsertMarkers(const THitlinerEntryRec& rec, TGrid_data_rec& c);
  // The search word's span r in the shown text: a leading tag becomes its
  // tag part; a "<" further in cuts its length.
  void SearchWordTagPart(const THitlinerEntryRec& rec, const std::u16string& shown, TSortAndTagMergedRec& r) const;
  static constexpr int32_t kReReadBelowCharacters = 5000;
  static constexpr int32_t kReReadMoreCharacters = 2000;
  std::array<const uint32_t*, 3> base_key_{};
};

// The short lines of a list made whole for a pass that reads the whole text
// of every row (a sort by the whole line, the duplicate test), so that each
// text is read back once, in the rows' order and a chunk of a text at a
// time, not once a comparison. Each line is kept short again, as the search
// kept it, when the pass ends; meanwhile the list holds its lines whole.
class TWholeLinesForAPass {
 public:
  explicit TWholeLinesForAPass(TVedivaranceList& list);
  ~TWholeLinesForAPass();
  TWholeLinesForAPass(const TWholeLinesForAPass&) = delete;
  TWholeLinesForAPass& operator=(const TWholeLinesForAPass&) = delete;
  // A stop was asked while the lines were read back: some are still short.
  bool Stopped() const { return stopped_; }

 private:
  struct TKept {
    TVedivaranceEntry* entry;
    int32_t kept_from;
    size_t kept_units;
  };
  void KeepShortAgain();
  std::vector<TKept> kept_;
  bool unicode_ = true;
  bool stopped_ = false;
};

// Called for every row by the passes over the lines: kept inline.
inline TVedivaranceEntry* TVedivaranceList::VedivaranceEntry(int32_t row) const {
  TQSBaseListObject* o = Get(row);
  // The list's own entries without a walk of the class tree.
  if (o && typeid(*o) == typeid(TVedivaranceEntry)) return static_cast<TVedivaranceEntry*>(o);
  return dynamic_cast<TVedivaranceEntry*>(o);
}

// Asks for the memory of a line's entry and record (nothing for none).
inline void PrefetchEntryRecord(const TQSBaseListObject* o) {
  if (!o) return;
  __builtin_prefetch(o);
  const auto* e = static_cast<const TVedivaranceEntry*>(o);  // an address only: nothing is read through it here
  const auto* base = reinterpret_cast<const char*>(&e->data().base);
  for (size_t at = 0; at < sizeof(THitlinerEntryRecBase); at += 64) __builtin_prefetch(base + at);
}
// The same for line `row` (nothing for a row out of range): the lines are
// spread over the heap, and a pass over them that asks some rows ahead
// waits less for each. The two are kept out of line: inlined into the
// loops that number the sort words they made those loops slower.
[[gnu::noinline]] inline void PrefetchLineRecord(const TVedivaranceList& lines, int32_t row) { PrefetchEntryRecord(lines.Get(row)); }
// The entries of a run of rows in order, as one number: work done ahead on
// rows keeps this of them, not a copy, to check that the list holds them still.
class TRowsDigest {
 public:
  void Add(const TQSBaseListObject* entry) {
    d_ = (d_ ^ reinterpret_cast<uintptr_t>(entry)) * 0x9E3779B97F4A7C15ull;
    d_ ^= d_ >> 29;
  }
  uint64_t Value() const { return d_; }

 private:
  uint64_t d_ = 0xCBF29CE484222325ull;
};

// Asks for the text around the hit of a UTF-16 line (nothing for none).
[[gnu::noinline]] inline void PrefetchLineWords(const TVedivaranceEntry* e) {
  if (!e) return;
  const THitlinerEntryRec& rec = e->data();
  const char* held = static_cast<const char*>(rec.conc_line.get());
  if (!held) return;
  if (rec.kept_from >= 0) {
    // A short line's kept part: its few units from their start.
    for (int32_t at = 0; at < 192; at += 64) __builtin_prefetch(held + at);
    return;
  }
  const auto* line = reinterpret_cast<const char16_t*>(held);
  __builtin_prefetch(line);
  const int32_t mid = std::max<int32_t>(rec.base.midpoint, 0);
  for (int32_t at = std::max(mid - 64, 0); at < mid + 96; at += 32) __builtin_prefetch(line + at);
}

}  // namespace qs
