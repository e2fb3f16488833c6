// TQSBaseLemmaMatchCapableList: the base of every result list. On top of the
// list engine it removes stop words, joins lemma variants under their
// headwords and applies match lists through the list library (Lemmatix
// traversals of the current tool's lists), selects rows by search words,
// marks duplicates, merges lists, and reads and writes the list stream:
//
//   engine prefix (StreamForms.h)
//   104-byte header block (BaseListHeader.h), version at least 1
//   UInt8  1 when the holder's words are UTF-16, else 0
//   UInt8  0 (reserved)
//   then for each row that is not marked not-for-saving, in row order:
//     the entry's own record (written by the entry class)
//     UInt8  1 when private data follows (BaseListObject.h form), else 0
//     UInt8  1 when joined entries follow, else 0;
//            then Int32 n and the n joined entries' own records
//
// The prefix's stored count minus its subtracted count is the number of
// rows that follow; when the rows written disagree with it, the count in the
// prefix is rewritten. A reader stops at the first row it cannot read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/BaseDataClass.h"
#include "engine/ExportText.h"
#include "engine/RtfWriter.h"
#include "platform/workbook.h"
#include "results/WorkbookExport.h"
#include "search/SearchEngine.h"
#include "search/SearchItems.h"
#include "results/Signatures.h"
#include "lemmatix.h"
#include "settings/SettingsBlock.h"

namespace qs {

using T1LongintList = std::vector<int32_t>;
// Word-length counts of removed stop words, indexed by length 0..50.
using TStatsWordLengths = std::array<int32_t, 51>;
// The first duplicate row (-1 when none) and the number of rows marked.
struct TNumberAndTotalRec {
  int32_t first_row = -1;
  int32_t marked = 0;
};
// Progress of a long step: a percentage and whether to show it.
using TProgressPercent = std::function<void(int32_t percent, bool show)>;
// Asked for the centre of the hosting form (x, y); unused without a window.
using TGetCentreOfMainFormEvent = std::function<void(int32_t& x, int32_t& y)>;

// Match-list actions.
enum TMatchAction : uint8_t {
  ma_mark = 0,       // mark matching rows
  ma_delete = 1,     // delete matching rows
  ma_keep_only = 2,  // keep only matching rows
  ma_clear = 3,      // clear all marks
};
// Menu tags of the match-list commands.
inline constexpr int32_t kTagMarkMatches = 7;
inline constexpr int32_t kTagDeleteMatched = 156;
inline constexpr int32_t kTagDeleteUnmatched = 157;
inline constexpr int32_t kTagClearAllMatches = 209;
// The match action of a menu tag ("TagToMatchAction"); other tags mark.
TMatchAction TagToMatchAction(int32_t tag);

// Bytes of the 106-byte match-list settings.
inline constexpr size_t kMatchBasisOffset = 0;
inline constexpr size_t kMatchActionOffset = 1;
inline constexpr size_t kMatchWordsOffset = 2;     // 51 UTF-16 units
inline constexpr size_t kMatchWordsUnits = 51;
inline constexpr size_t kMatchCaseOffset = 104;

// Splits "<tag>word<tag>" into its leading tag, word and trailing tag.
void SplitAffixes(const std::u16string& text, std::u16string& prefix, std::u16string& word,
                  std::u16string& suffix);

class TQSBaseLemmaMatchCapableList : public TQSBaseDataClass {
 public:
  TQSBaseLemmaMatchCapableList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t ASignature,
                               TTextoriumList AlistType, uint8_t AbaseGridKind);
  ~TQSBaseLemmaMatchCapableList() override;

  // ---- lemma, match and stop lists (current tool's lists in Lemmatix) ----
  // Joins variant rows under their headword rows; a headword with no row
  // gets a new row. Derived lists use the argument.
  virtual void CheckLemmas(bool adjusting_frequencies_and_zapping);
  // Applies the match list for the menu tag's action; returns the rows matched.
  int32_t CheckMatches(int32_t ATag);
  // Deletes and removes the rows that are in the stop list.
  void CheckStops();

  // Traversal steps (called by the Lemmatix callbacks).
  void HandleALemma(const TLemmaEntryRec* t, TCaseSensitivity case_sensitivity, bool in_unicode,
                    bool consider_affixes, int32_t this_one, int32_t out_of);
  void HandleAMatch(const TMatchEntryRec* t, TCaseSensitivity case_sensitivity, bool in_unicode,
                    bool consider_affixes, int32_t this_one, int32_t out_of);
  virtual void HandleAStop(const TMatchEntryRec* t, TCaseSensitivity case_sensitivity, bool in_unicode,
                           bool consider_affixes, int32_t this_one, int32_t out_of);

  // ---- selection, duplicates, merge ----
  // Rows whose text in `Column` holds any of the search words.
  virtual T1LongintList ItemsWhichMatch(const TSearchWordItems& sw, uint32_t fLCID, int32_t Column,
                                        bool including_deleted);
  // The same over the rows whose BreakdownColumn text is BreakdownMustMatch.
  virtual T1LongintList ItemsWhichMatchBreakdown(const TSearchWordItems& sw, uint32_t fLCID,
                                                 int32_t MainColumn, int32_t BreakdownColumn,
                                                 const std::u16string& BreakdownMustMatch);
  TNumberAndTotalRec RemoveDuplicates(const TProgressPercent& AProgress);
  // Moves every entry of Another into this list, with its marks, private
  // data and joins; the moved entries become this list's and its holder's
  // (MakeEntryOurs), so they outlive Another and its holder. Nothing moves
  // when the engine's pre-merge checks refuse (a list merged with itself,
  // say).
  virtual bool MergeWith(TQSBaseLemmaMatchCapableList& Another);

  // ---- descriptions ----
  virtual std::vector<std::u16string> DetailsOfCurrentSettings();
  virtual int32_t FilesStillExisting(bool checkUNC_files) { return 0; }
  virtual std::vector<std::u16string> LemmaListFromThisList() { return {}; }
  virtual int32_t ModifySourceTexts(int32_t how, char16_t SW_char, const std::u16string& initials,
                                    bool dated) {
    return -1;
  }
  static std::u16string HeadingWithNumberType(const std::u16string& heading, uint8_t number_type);
  // A copy of the standard grid headings of the list's type (the holder's
  // RefreshListHeadings gives it to the list); none in the base.
  virtual TGridHeaderList CopyOfBaseHeadings() const { return {}; }

  // ---- export cells (BaseListExport.cpp) ----
  // The text of a cell in the text, XML and RTF exports: numbers with their
  // display kind's decimals, dates as text ("??" for 0), a vedivarance line
  // as its three sections joined, other cells with their affixes.
  virtual std::u16string DoExportaCellToTXT(const TGrid_data_rec& cell);
  // One XML element line (two tabs, the element, CR LF), UTF-8.
  virtual std::string DoExportaCellToXML(const TGrid_data_rec& cell);
  std::u16string ExportedConcLineToTXT(const TGrid_data_rec& cell);
  // A vedivarance-line cell in three sections, cut for export.
  virtual TThreeSectionsOFConcLine ConcLinein3Sections(const TGrid_data_rec& cell);
  // Characters of a line to export: the shared characters-for-text-only
  // setting, or the source length when that is 0 and not for the status bar.
  int32_t ConcCharactersToExport(bool for_status_bar, int32_t source_length) const;
  // The start of the hit as the list's colour spans give it: true and the
  // start (negative when there is no centre span) when the list keeps spans
  // for the cell's row; false to use the cell's hit position.
  virtual bool ConcHitStartFromSpans(const TGrid_data_rec& cell, int64_t& start) { return false; }
  // One cell of the RTF export: its text and a tab, 12 points in the style's
  // heading colour for the heading row, else 10 points in its base text
  // colour; a vedivarance line in three runs (ExportConcLineToRTF).
  virtual void DoExportaCellToRTF(TRtfDocument& doc, const TGrid_data_rec& cell, bool heading_row);
  void ExportConcLineToRTF(TRtfDocument& doc, const TGrid_data_rec& cell);
  // Colour k of row g of the current colour style (rt::Global_TMSStyle).
  static uint32_t StyleColour(uint8_t g, uint8_t k);
  // ---- workbook export (BaseListWorkbook.cpp) ----
  // The header, total and per-column formats (excel_column_formats by grid
  // column) and the widths of the columns that have one.
  virtual void DefineExcelFormats(rt::Workbook& book);
  // A column's number format: its decimals, alignment and colours.
  int32_t ExcelFormatForHeading(rt::Workbook& book, const TGridHeading& heading);
  // The position of running row `row` (1-based), column 1.
  TColRowAndSheet ExcelFileCell(int64_t row, const TColRowAndSheet& previous) const;
  // One entry cell at pos; data_row is the list row (1 the first entry).
  virtual void DoExportaCellToExcel(rt::Workbook& book, const TGrid_data_rec& cell, const TColRowAndSheet& pos,
                                    int32_t data_row);
  // A numeric cell in the column's format (nothing for a cell without a number).
  void SetExcelCellNumber(rt::Workbook& book, const TNumberDisplayAndSinglesRec& numbers, int32_t row,
                          int32_t col, int32_t grid_col);
  void ExportConcLineToExcel(rt::Workbook& book, const TGrid_data_rec& cell, const TColRowAndSheet& pos);
  // The note of a vedivarance's workbook title: whole sentences were kept.
  virtual bool SentenceOnlyExport() const { return false; }

  // Decimals of a numeric cell: its own, else its heading's.
  uint8_t ExportDecimals(const TGrid_data_rec& cell) const;

  // Percentage of i out of n in 64 bits (0 for n <= 0), as progress shows it.
  static int32_t PercentOf(int64_t i, int64_t n) { return n > 0 ? static_cast<int32_t>(i * 100 / n) : 0; }

  // ---- engine slots ----
  bool ProgressThisPercent(int32_t Value) override;
  void ProgressShortMessage(const std::u16string& text) override;
  void DoASort(int32_t ATrueCol, int32_t start, int32_t finish) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) override;
  // The frame every list stream has (the form above), for lists that write
  // their rows themselves: SaveStreamFront writes the engine prefix, the
  // header block, the encoding byte (1: UTF-16) and the reserved byte;
  // SaveStreamRowCount, after the rows, writes the stored row count again
  // where the `written` rows differ from it; ReadStreamFront reads the front
  // back (unicode: its encoding byte).
  bool SaveStreamFront(TQSStream& s);
  bool SaveStreamRowCount(TQSStream& s, int32_t written);
  bool ReadStreamFront(TQSStream& s, uint8_t& unicode);

  // The list's name in the list-name table.
  std::u16string ListName() const { return ListTypeName(ListType()); }

  // ---- fields ----
  T1LongintList items_matched;
  settings::TMatchListSettingsRec fmatch_settings{};
  int32_t fmatch_words_found = 0;
  bool typed_search = false;
  double base_compare_textDate = 0;
  std::vector<int32_t> excel_column_formats;
  int32_t excel_standard_2DecPLaces_format = 0;
  int32_t excel_header_format = 0;
  int32_t excel_header_int_format = 0;
  std::u16string excel_header_format_str = u"excelheader";
  int32_t ExcelHeaderRows = 0;
  int32_t grid_number = 0;
  int32_t parse_compute_sort_column = 0;
  int32_t current_entry_loading = 0;
  int32_t current_entry_saving = 0;
  int32_t stoplist_types = 0;
  int32_t stoplist_tokens = 0;
  TStatsWordLengths stoplist_wordlengths{};
  // Given by the holder's list registry.
  TGetCentreOfMainFormEvent OnGetCentreOfMainForm;

 protected:
  // The engine prefix (a hook so that a list can add to what the engine writes).
  virtual bool SaveEnginePrefix(TQSStream& s) { return TQSBaseDataClass::SaveToStream(s); }
  // Writes the rows that are saved, in row order (the form above), counting
  // them in `written`; stops at the first failed write and returns false.
  // The base writes them one after another; a list may make the same bytes
  // another way. Only the calling thread yields and shows progress.
  virtual bool SaveRows(TQSStream& s, int32_t& written);
  // Writes one row as the rows' loop does: the entry's record, the private
  // data flag (and data) and the joined flag (and entries). Touches nothing
  // but the row and `s`, so rows may be written on several threads at once.
  static bool SaveRow(TQSStream& s, const TQSBaseListObject& e);
  // The row of a word looked up as the traversals do: without affixes by the
  // word and case sensitivity, with affixes by word, prefix and suffix.
  int32_t FindRowOfListWord(const std::u16string& text, TCaseSensitivity cs, bool consider_affixes);
  // A list word as UTF-16 (8-bit words are in the holder's code page).
  std::u16string ListWordAsString(const void* word, bool in_unicode) const;
  void ShowTraversalPercent(int32_t this_one, int32_t out_of);
  // Makes an entry taken from another list, and the joined entries it owns,
  // this list's: their parent becomes this list and their holder this
  // list's holder. Their words stay as they are: the pre-merge checks make
  // both holders' encodings agree, and releasing a word needs no holder.
  void MakeEntryOurs(TQSBaseListObject& entry);

 private:
  void HandleMatchedRow(int32_t row);
  bool ReadEntry(TQSStream& s, std::unique_ptr<TQSBaseListObject>& entry);

  // Headwords met during lemma joining without a row, each with its variant
  // rows, in the order first met ("TempLemmaAddList").
  struct PendingHeadword {
    std::u16string headword;
    std::vector<int32_t> variant_rows;
  };
  std::vector<PendingHeadword> TempLemmaAddList;
  std::unordered_map<std::u16string, size_t> temp_lemma_index_;
};

// Whether any space-separated piece of `text` is in the current tool's stop
// list.
bool AnyWordFoundInList(const std::u16string& text);

}  // namespace qs
