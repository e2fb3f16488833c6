// TQSBaseDataClass: the list engine beneath every result list. It owns the
// rows (entries, TQSBaseListObject), with holes that Pack removes; marks rows
// deleted, matched or not for saving; joins lemma variants under their
// headwords with an undo list; sorts on up to three levels through one
// comparison per level, installed by the list's Set1Sort and compared
// against the pivot values its SetBase stores (stable, O(n log n)); finds
// words in an alphabetically sorted list; fills grid cells; and writes its own
// prefix, the 104-byte header block and the stored-list information of a list
// stream (the rows themselves are written by the result-list base).
//
// Row numbers are entry indexes 0..Count()-1; every operation given a row
// outside that range (or a hole) does nothing and answers its empty value.
// Long loops yield through the process-wide yield procedure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseGridHeadings.h"
#include "engine/BaseGridRecords.h"
#include "engine/BaseHolder.h"
#include "engine/BaseListHeader.h"
#include "engine/BaseListObject.h"
#include "engine/BaseStream.h"

namespace qs {

class TQSBaseDataClass;

// The entry class of a list: makes a new empty entry for the list and holder.
using TEntryClass = std::unique_ptr<TQSBaseListObject> (*)(TQSBaseDataClass* list,
                                                            TQSBaseHolder* holder);
template <class Entry>
std::unique_ptr<TQSBaseListObject> MakeEntryOf(TQSBaseDataClass* list, TQSBaseHolder* holder) {
  return std::make_unique<Entry>(list, holder);
}

// A sort level's comparison: the entry against the level's pivot values (set
// by SetBase), <0 when the entry comes before the pivot in ascending order,
// 0 level, >0 after. The engine applies the level's direction.
using TLevelCompare = std::function<int(const TQSBaseListObject& entry)>;

// One step of the undo list. Steps name entries, not rows, so they survive
// sorting; any operation that frees or removes rows empties the list.
struct TUndoStep {
  int32_t action = 0;  // the caller's action code (2: rows of a match list)
  enum Kind : uint8_t { kDeleted, kMatched, kJoin, kItems, kZap } kind = kItems;
  std::vector<TQSBaseListObject*> entries;  // entries changed (kJoin: the variant)
  std::vector<uint8_t> old_values;          // their previous mark
  int32_t removed = 0;                      // kZap: rows removed
};

// A word-cloud datum: word, size, 1-based source row; all zero past the end.
struct TWordFreqAndSourceNum {
  std::u16string word;
  int32_t freq = 0;
  int32_t source_num = 0;
};

// Column totals: one row of totals per entry, a label shown in the main word
// column and one value per true column (indexed by true column).
struct TColumnTotalsRow {
  std::u16string label;
  std::vector<double> values;
};

inline constexpr int kSortLevels = 3;

class TQSBaseDataClass {
 public:
  TQSBaseDataClass(TQSBaseHolder* holder, TEntryClass entry_class, uint8_t grid_kind,
                   uint8_t list_type, int32_t signature);
  virtual ~TQSBaseDataClass();
  TQSBaseDataClass(const TQSBaseDataClass&) = delete;
  TQSBaseDataClass& operator=(const TQSBaseDataClass&) = delete;

  TQSBaseHolder* Holder() const { return holder_; }
  TEntryClass EntryClass() const { return entry_class_; }
  // A new empty entry of the list's entry class (not added).
  std::unique_ptr<TQSBaseListObject> NewEntry();
  uint8_t ListType() const { return list_type_; }
  void ChangeListType(uint8_t t) { list_type_ = t; }
  uint8_t BaseGridKind() const { return base_grid_kind_; }
  int32_t Signature() const { return signature_; }

  // ---- rows ----
  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  TQSBaseListObject* Get(int32_t row) const;
  // Replaces the row's entry; the previous one is freed. nullptr makes a hole.
  void Put(int32_t row, std::unique_ptr<TQSBaseListObject> entry);
  // Takes the row's entry out, leaving a hole.
  std::unique_ptr<TQSBaseListObject> Extract(int32_t row);
  // Appends an entry (made the list's own); returns its row.
  virtual int32_t Add(std::unique_ptr<TQSBaseListObject> entry);
  // Appends n entries in order, as n calls of this class's Add do (not for
  // a list whose Add does more): each must have been made for this list
  // (its parent is this list already, so that no entry is read here).
  // Every entry is taken; those past the most rows a list holds are freed,
  // as Add frees them. Returns the row of the first (-1 when none fits).
  // When room for the rows cannot be had, it throws and takes nothing.
  int32_t AddRows(TQSBaseListObject* const* entries, size_t n);
  // Frees the row's entry and removes the row.
  virtual void Remove(int32_t row);
  // Frees every row, the headings and the column totals.
  virtual void Clear();
  // Frees every row; the grid headings stay.
  void ClearButNotGridHeadings();
  // Removes the holes.
  void Pack();
  void SetCapacity(int32_t n);
  // Frees the rows from n on.
  void ReduceTo(int32_t n);
  // Adds an empty entry whose main word is `word`; returns its row.
  virtual int32_t AddABlankEntryWithMainWord(const std::u16string& word);
  // The text of a cell of a row (the row's GetAWordAsString).
  std::u16string GetSomeWordAsString(int32_t row, int32_t column) const;
  std::u16string PointerToString(const void* word) const;

  // ---- row marks ----
  bool GetDeleted(int32_t row) const;
  void SetDeleted(int32_t row, bool value);
  bool GetMatched(int32_t row) const;
  void SetMatched(int32_t row, bool value);
  void UnmatchAll();
  // Deleted rows, rows joined elsewhere and rows marked so are not saved.
  bool GetNotForSaving(int32_t row) const;
  void SetNotForSaving(int32_t row, bool value);
  int32_t NotForSavingCount() const;
  bool GetHasJoined(int32_t row) const;
  bool GetJoinedElsewhere(int32_t row) const;
  // The entries joined under the row (nullptr when none).
  const std::vector<TQSBaseListObject*>* GetJoinListAndDetails(int32_t row) const;
  // One line per entry joined under the row, in join order (its
  // JoinedWordDatum); empty when none.
  std::vector<TJoinedWordLine> JoinedWordData(int32_t row) const;
  // The summed frequency of the entries joined under the row.
  int64_t GetTotalJoinedFreq(int32_t row) const;
  // Marks the row deleted (recorded for undo when undoable).
  void DeleteOne(int32_t row, bool undoable);
  void DeleteARange(const std::vector<int32_t>& rows, bool undoable, bool value);
  void MatchARange(const std::vector<int32_t>& rows, bool undoable, bool value);
  // Joins variant_row under head_row: the variant is marked deleted and joined
  // elsewhere; entries joined under the variant move under the head; a head
  // that is itself joined passes the variant to its own head. False when a
  // row is invalid or both are the same entry. Raises the join counter.
  bool Join(int32_t head_row, int32_t variant_row, bool undoable);
  int32_t join_counter = 0;
  // Removes the deleted rows: entries joined elsewhere go to their head, the
  // others are freed. Returns the number of rows removed. The undo list no
  // longer applies to the new row numbers and is emptied; a non-zero action
  // records a step of that action with the number removed.
  int32_t Zap(int32_t action = 0);

  // ---- undo ----
  void AddItemsToUndoList(const std::vector<int32_t>& rows, int32_t action);
  int32_t UndoCount() const { return static_cast<int32_t>(undo_.size()); }
  const TUndoStep* LastUndoStep() const { return undo_.empty() ? nullptr : &undo_.back(); }
  // Reverses the last mark or join step; false when there is none.
  bool UndoLast();
  void ClearUndoList() { undo_.clear(); }

  // Busy: 0 not busy; other values name what the list is busy with (a busy
  // list is not recomputed or drawn).
  void SetListBusy(int32_t action) { busy_ = action; }
  int32_t ListBusy() const { return busy_; }

  // ---- sorting ----
  // Records the key (low 7 bits) of a level; a list installs the level's
  // comparison after calling this. The base installs, for key 0, the main
  // word comparison with the holder's locale.
  virtual void Set1Sort(int32_t level, int32_t key);
  // Stores the pivot values of a level before entries are compared with it.
  virtual void SetBase(const TQSBaseListObject& pivot, int32_t level) {}
  void SetLevelComparison(int32_t level, TLevelCompare compare);
  void SetSortAscending(int32_t level, bool ascending);
  void SetSortAlphabetical(int32_t level, bool ascending);
  int32_t SortKey(int32_t level) const;
  bool SortAscending(int32_t level) const;
  int32_t LevelBeingCompared() const { return comparing_level_; }
  // Levels in use (1..3): levels from this on are not compared.
  int32_t SortLevelsInUse() const { return levels_in_use_; }
  void SetSortLevelsInUse(int32_t n);
  bool MainSortAscends() const { return ascending_[0]; }
  void ToggleMainSortAscends() { ascending_[0] = !ascending_[0]; }
  void ToggleMainSortAscendsUntilAscending() { ascending_[0] = true; }
  // Level 0 by key 0 ascending, one level in use, all directions ascending;
  // clearing also removes the installed comparisons.
  virtual void SetSortSettingsToDefault(bool clearing);
  // Stable sort of rows first..last (inclusive, clamped) by the levels in use.
  virtual void DoASort(int32_t column, int32_t first, int32_t last);
  // Sets up the alphabetical ascending sort (level 0 key 0 ascending).
  virtual void EnsureAlphabeticalAscendingSort();
  // EnsureAlphabeticalAscendingSort, then sorts every row.
  void DoAlphabeticalAscendingSort();
  virtual void SortAlphabeticallyAscending() { DoAlphabeticalAscendingSort(); }
  // The main sort is a word sort (lists that search words rely on it).
  bool alphabetical_main_sort = true;
  int32_t word_sort_style = 0;  // alphabetical sort variant
  // Compares two rows as the sort does (<0, 0, >0).
  int CompareRows(const TQSBaseListObject& a, const TQSBaseListObject& b);

  // Comparison helpers for the level comparisons of lists.
  static int IntegerComparison(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }
  static int FloatComparison(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }
  // Reversed when the main sort does not ascend.
  int IntegerComparisonSwapped(int64_t a, int64_t b) const {
    return MainSortAscends() ? IntegerComparison(a, b) : -IntegerComparison(a, b);
  }
  // UTF-16 texts with the holder's locale.
  int BaseStringComparison(std::u16string_view a, std::u16string_view b) const;
  // Categories: empty categories after every other, then by text.
  int CompareCategories(const std::u16string& a, const std::u16string& b) const;
  static bool FirstLetterIsCaps(std::u16string_view word);
  static std::u16string ReversedWord(std::u16string_view word);

  // ---- finding ----
  // Binary search of a list sorted by `cmp` (the entry against the target):
  // the first row comparing 0, or -1. Holes compare as empty words.
  int32_t BinarySearch(const std::function<int(const TQSBaseListObject&)>& cmp) const;
  // The row whose main word equals `word` in a list sorted alphabetically
  // ascending (case-insensitive: upper-cased with the holder's locale); the
  // first of equal rows; -1 when none.
  int32_t Find_WordStr(const std::u16string& word, bool case_sensitive) const;
  virtual int32_t Find_Word(const std::u16string& word) { return Find_WordStr(word, true); }
  virtual int32_t Find_Word(const std::u16string& word, const std::u16string& prefix,
                            const std::u16string& suffix) {
    return Find_Word(word);
  }
  // The next row from from_row on whose entry matches the positional query;
  // -1 when none. Yields per row.
  int32_t Find_PosWordStr(const std::u16string& word, bool case_sensitive, bool at_start,
                          bool at_end, bool is_number, int32_t from_row) const;
  virtual int32_t Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start,
                               bool at_end, bool is_number, int32_t from_row) {
    return Find_PosWordStr(word, case_sensitive, at_start, at_end, is_number, from_row);
  }
  // The positional comparison of one entry (default: its main word).
  virtual bool DoAComparePosOfWord(const TQSBaseListObject& entry, const TPosWordQuery& q) const;

  // ---- stream ----
  // The engine prefix (StreamForms.h): stored count = Count(), subtracted
  // count = NotForSavingCount(); the stored-list information keeps the
  // position of the count for ResaveEntries.
  virtual bool SaveToStream(TQSStream& s);
  // Reads the prefix into the stored-list information; rows are untouched.
  // False for a bad prefix, with the information unchanged.
  virtual bool ReadFromStream(TQSStream& s);
  // The 104-byte header block (identity and row count filled on saving).
  bool SaveHeaderBlock(TQSStream& s);
  bool ReadHeaderBlock(TQSStream& s) { return header_.Read(s); }
  TQSListHeaderBlock& HeaderBlock() { return header_; }
  int32_t GetVersionNumber() const { return header_.Version(); }
  void SetVersionNumber(int32_t v) { header_.SetVersion(v); }
  TStoredListInfoHolder& StoredListInfo() { return stored_info_; }
  const TStoredListInfoHolder& StoredListInfo() const { return stored_info_; }
  // The 16-bit modified word (bit 0x10 on merge, bit 8 set by computations).
  uint16_t GetModified() const { return modified_; }
  void SetModified(uint16_t v) { modified_ = v; }
  void MarkModified(uint16_t bits) { modified_ = static_cast<uint16_t>(modified_ | bits); }
  // The list's words are UTF-16 (the engine's text format).
  bool text_format_unicode = true;
  void SetTextFormat(bool unicode) { text_format_unicode = unicode; }
  // Converts every entry (and joined entry) from 8-bit code page cp to UTF-16.
  virtual void ConvertEntriesToUnicode(uint16_t cp);

  // ---- grid ----
  TGridHeaderList& GridHeadings() { return headings_; }
  const TGridHeaderList& GridHeadings() const { return headings_; }
  void SetGridHeadings(TGridHeaderList h) { headings_ = std::move(h); }
  void ClearGridHeadings() { headings_.Clear(); }
  void SetHeaderColumnVisible(int32_t grid_col, bool visible);
  uint8_t current_grid_kind;
  // Rows shown above the entries (an overall row).
  virtual int32_t OverallCount() const { return 0; }
  // The entry of a display row (overall rows first): row - OverallCount().
  int32_t ConvertedForOverallCount(int32_t display_row) const {
    return display_row - OverallCount();
  }
  virtual int32_t MainWordColumn() const { return 1; }
  virtual int32_t PredefinedSetColumnNumber() const { return -1; }
  bool IsASetColumnColumn(int32_t true_col) const;
  // A cell: display row `row` (overall rows first) of grid column `column`.
  // The engine fills the heading, the true column, the entry index, and the
  // text (main word and set columns) or the number (NumericalData) of the
  // cell; cell_filled stays false for the list to complete.
  virtual TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind);
  // The numeric record of a cell: the base gives row + 1 in column 0 and a
  // zero record with value kNoNumber elsewhere.
  virtual TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row);
  // Values of added columns (index = column - standard headings): kNoNumber.
  virtual TNumberDisplayAndSinglesRec GetParsedValue(int32_t index, int32_t row) const;
  // The cells of list row r: r = 0 the headings, r >= 1 display row r - 1.
  // Empty beyond the last row.
  std::vector<TGrid_data_rec> EntryDetailsAsGridDataRecs(int32_t list_row);
  // Display rows: overall rows and entries.
  int32_t TotalRowCount() const { return OverallCount() + Count(); }
  // The heading cell of a column.
  virtual TGrid_data_rec TopRowDataRec(int32_t column);
  virtual bool IsEmptyDataColumn(int32_t column) const { return Count() == 0; }
  virtual int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) { return 0; }
  // Category (set column) text of a row.
  std::u16string GetACategoryString(int32_t row, int32_t column) const;
  void SetACategoryString(int32_t row, int32_t column, const std::u16string& text);
  void SetACategoryAndColourAndTagnumber(int32_t row, int32_t tag_number,
                                         const TQSEntryPrivate& category);
  std::u16string CategoryWithColourAsString(int32_t row) const;

  // Column totals: the base sums, over the rows not deleted, the numeric
  // value of every column whose heading carries totals (one row, "Total").
  virtual void ComputeColumnTotals();
  int32_t ColumnTotalRows() const { return static_cast<int32_t>(column_totals_.size()); }
  const TColumnTotalsRow* ColumnTotals(int32_t t) const;
  std::vector<TColumnTotalsRow>& ColumnTotalsData() { return column_totals_; }

  // The word cell of a row: text := main word, affixes from the entry, shown
  // around it unless the tag display is 0.
  void FormatDrawGridDataRecPrefixEtcForTagTreatment(TGrid_data_rec& cell, int32_t row,
                                                     uint8_t tag_display) const;

  // ---- engine comparisons against per-level pivot values ----
  // Stores the pivot's reversed main word, main word length and dispersion
  // as the base values of a level (a list's SetBase calls it for the sort
  // codes that use them).
  void SetEngineBase(const TQSBaseListObject& pivot, int32_t level);
  // The entry against the base of the level being compared.
  virtual int CompareWordsReverse(const TQSBaseListObject& entry) const;
  virtual int CompareWordsByLength(const TQSBaseListObject& entry) const;
  virtual int CompareDispersions(const TQSBaseListObject& entry) const;
  // The entry's category (set column) against the pivot's of the level
  // being compared (CompareCategories); 0 outside a sort.
  virtual int SortOnCategory(const TQSBaseListObject& entry) const;

  // ---- slots a list fills ----
  virtual void AdjustEntryCount(int32_t new_row) {}
  // The rows from first_row to the end were appended at once (AddRows):
  // the same as AdjustEntryCount for each in turn.
  virtual void AdjustEntryCounts(int32_t first_row);
  virtual bool CanDeleteRandomly() const { return false; }
  virtual bool CanEdit() const { return false; }
  // Rewrites a heading for the number display (per-million forms).
  virtual void CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell,
                                       std::u16string& heading) {}
  virtual void DoAnyFreqSorting() {}
  virtual uint8_t GetAFileStatus(int32_t row) const { return 0; }
  virtual void SetAFileStatus(int32_t row, uint8_t status) {}
  virtual std::u16string ALineAsTextOnly(const std::u16string& text) const { return text; }
  virtual bool CloudDataNeedsSorting() const { return false; }
  virtual bool ColumnCanSelectForStatusbar(int32_t column) const { return true; }
  // Puts the status-bar text of a cell into status_text and answers whether
  // there is one; the base has none (empty text, false).
  virtual bool GetStatusbarDataAsString(int32_t column, int32_t row);
  std::u16string status_text;
  // The entry shown at display position i of a view (grid kind).
  virtual int32_t ConvertedForFrequency(int32_t i, uint8_t window_type) const { return i; }
  virtual int32_t Cumulative_distinguisher() const { return 1; }
  virtual bool DataHasAssociatedIndexData() const { return false; }
  virtual void DoPostJoinOrUnjoiningOperation() {}
  virtual void RecomputeTokens() {}
  virtual int32_t LemmaWordColumn() const { return -1; }
  virtual std::vector<std::u16string> SearchWordsAsStringlist() const { return {}; }
  virtual void SetSecondSortAsWordSort() { Set1Sort(1, 0); }
  virtual void Set3Sorts(int32_t one, int32_t two, int32_t three) {
    Set1Sort(0, one);
    Set1Sort(1, two);
    Set1Sort(2, three);
  }
  virtual void TellLemmasNoLongerJoined() {}
  // The cloud datum of one row (all zero outside the list).
  virtual TWordFreqAndSourceNum GetOneCloudDatum(int32_t row);
  int32_t DataMainColumn() const { return MainWordColumn(); }
  virtual void AdjustStopListWordLengths(const TQSBaseListObject& entry) {}
  virtual bool ProgressThisPercent(int32_t value) { return true; }
  virtual void ProgressShortMessage(const std::u16string& text) {}
  virtual bool BasedOnOneTextFile() const { return false; }
  virtual bool DonePreMergeChecks(const TQSBaseDataClass& another) const;
  virtual int32_t DoAFilenameSearchAndReplace(const std::u16string& search,
                                              const std::u16string& replace, bool within_path_only) {
    return 0;
  }
  virtual std::vector<std::u16string> TimeLineDataDateHeaders() const { return {}; }
  // The running words of each of those periods.
  virtual std::vector<uint32_t> TimeLineDataPeriodWords() const { return {}; }
  virtual void* SortAndTagList() { return nullptr; }
  virtual TWordFreqAndSourceNum GetNextCloudDatum();
  int32_t cloud_column = 0;
  int32_t cloud_cursor = 0;

  // ---- state the lists share ----
  int32_t lowest_freq = 0x7FFFFFFF;
  int32_t highest_freq = 0;
  void WidenFreqRange(int32_t f) {
    if (f < lowest_freq) lowest_freq = f;
    if (f > highest_freq) highest_freq = f;
  }
  bool frequency_order_valid = false;
  bool percentage_display = false;
  bool text_export = false;       // set by the text export
  bool status_bar_display = false;
  bool export_width_limited = false;
  bool marker_shown = false;
  bool affix_compare_prefix = true;
  bool affix_compare_suffix = true;
  uint8_t find_case_mode = 1;     // 1: find matchers compare as they stand

 protected:
  // Moves the rows into a new order: order[k] is the old row at new row k.
  void ApplyOrder(const std::vector<int32_t>& order);

 private:
  TQSBaseHolder* holder_;
  TEntryClass entry_class_;
  uint8_t base_grid_kind_;
  uint8_t list_type_;
  int32_t signature_;
  std::vector<std::unique_ptr<TQSBaseListObject>> rows_;
  std::vector<TUndoStep> undo_;
  int32_t busy_ = 0;
  std::array<int32_t, kSortLevels> keys_{};
  std::array<bool, kSortLevels> ascending_{true, true, true};
  std::array<TLevelCompare, kSortLevels> compare_{};
  std::array<const TQSBaseListObject*, kSortLevels> base_of_level_{};
  std::array<std::u16string, kSortLevels> base_reversed_{};
  std::array<int32_t, kSortLevels> base_length_{};
  std::array<float, kSortLevels> base_dispersion_{};
  int32_t levels_in_use_ = 1;
  int32_t comparing_level_ = 0;
  TQSListHeaderBlock header_;
  TStoredListInfoHolder stored_info_;
  uint16_t modified_ = 0;
  TGridHeaderList headings_;
  std::vector<TColumnTotalsRow> column_totals_;
};

// The number of texts the texts column shows: n_texts, or at most 1 when the
// list is based on one text.
int32_t NFilesCorrected(int32_t n_texts, bool based_on_one_text);

// Clears the display of a numeric cell that holds no number (kNoNumber or
// -999998): it shows nothing.
void CheckForDontShowConstAndDecimals(TGrid_data_rec& cell);

// The heading part of a number kind: "%", "per thousand", "per million"; ""
// for the others.
std::u16string HeadingFromNumberType(uint8_t number_type);

// The export's file name: `name` with the extension of the format (0 ".txt",
// 1 ".xml", 2 ".xlsx", 3 ".rtf") in place of its own.
std::u16string ChangedFileNameForSaveASFormat(const std::u16string& name, int32_t format,
                                              const TQSBaseDataClass* list);

}  // namespace qs
