// The vedivarance plot: one row per (text, search word) pair, or per pair
// of groups when the holder's plot choices group them, with the positions
// of the pair's hits, the hit count, the text's word count, the hits per
// 1,000 words and the dispersion of the hits; an overall row above the
// entries plots every hit on the scale of the largest text.
// ComputePlotList (PlotCompute.cpp; the holder's ComputePlot) builds it.
//
// TConcPlotList is list type 12, grid kind 2. When overall_row_wanted is
// set, grid row 0 is the overall row and grid row r the entry r - 1,
// otherwise grid row r is entry r. Columns: 0 N, 1 name, 2 words, 3 hits,
// 4 hits per 1,000 words (the per-million display setting when that is
// above 2), 5 dispersion, 6 the plot; set columns from 7. Sort keys: 0 name,
// 1 words, 2 hits, 3 dispersion, 4 hits per 1,000, 5 first hit and 6 last
// hit as % of the text (-1 for a row without words or positions), 7 set.
//
// Entry stream, by list version v:
//   v < 15:  Single dispersion, Int32 hits, Int32 words; when words < 0, its
//            absolute value is the word count and Int32 file number, Int32
//            search-word number follow (else both -1); 8 divisions; the text
//            label (an 8-bit short string for v <= 11, else a String); a row
//            whose label is the overall label is an overall row
//   v 15-20: the 52-byte record (TVersion21PlotEntryRec), String text label
//   v >= 21: the 52-byte record, String text label, String search-word label
//   then the position list (GeneralPlotData.h), sorted by position on reading.
// List stream: the common list stream (version raised to 22 at least), the
// overall entry (read from version 16 on), the 60 plot-settings bytes (read
// from version 22 on).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/GeneralPlotData.h"
#include "results/StandardHeadings.h"
#include "vedivarance/PlotChoices.h"
#include "vedivarance/PlottingList.h"

namespace qs {

inline constexpr uint8_t kPlotGridKind = 2;
inline constexpr int32_t kPlotListVersion = 22;
inline constexpr int32_t kPlotEntryRawBytes = 52;
inline constexpr int32_t kPlotSetColumn = 7;

// Texts of the plot.
inline constexpr char16_t kQSPlotOverall[] = u"Overall";
inline constexpr char16_t kQSPlotOverallOf[] = u"%s (%s)";
inline constexpr char16_t kQSPlots[] = u"plots";
inline constexpr char16_t kQSTextsN[] = u"texts %s";
inline constexpr char16_t kQSSearchWordsN[] = u"search words %s";
inline constexpr char16_t kQSPlotTokens[] = u"tokens";

// The label of the overall row: "<search word> (Overall)" for a vedivarance
// of one search word, "Overall" otherwise. Computing and rebuilding the row
// after reading both use it, so a file read and saved again stays the same.
std::u16string OverallPlotLabel(const std::vector<std::u16string>& search_words);

// A plot row. The numeric part is stored as 52 raw bytes:
//   0 Single dispersion_value, 4 Int32 divisions, 8 Int32 hits,
//   12 Int32 words_in_file, 16 Int32 plot_file_number (1-based; -1 overall,
//   -2 grouped), 20 Int32 plot_search_word_number (0-based; -1 overall, -2
//   grouped), 24 24 spare bytes (zero), 48 UInt8 IsOverallEntry, 49..51 zero.
struct TVersion21PlotEntryRec {
  float dispersion_value = 0;
  int32_t divisions = 0;
  int32_t hits = 0;
  int32_t words_in_file = 0;
  int32_t plot_file_number = 0;
  int32_t plot_search_word_number = 0;
  bool IsOverallEntry = false;
  std::u16string plot_filename;   // the text label
  std::u16string plot_sw_string;  // the search-word label
  std::unique_ptr<TGeneralPlotDataList> general_PlotEntryList;

  // The 52 bytes; Raw52From takes the bytes it knows (spares ignored).
  std::array<uint8_t, kPlotEntryRawBytes> Raw52() const;
  void Raw52From(const uint8_t* bytes);
  // Zeroes the numeric part (the strings and the list stay).
  void ZeroNumbers();
};

class TQSBaseLemmaMatchCapableList;

class TVedivarancePlotEntry : public TQSBaseListObject {
 public:
  TVedivarancePlotEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  // Takes over d (and its position list); IsOverallEntry := IsOverall.
  TVedivarancePlotEntry(TQSBaseDataClass* list, TQSBaseHolder* holder, TVersion21PlotEntryRec&& d, bool IsOverall);

  // Empties the position list (the list stays), zeroes the numbers and
  // clears both labels.
  void Clear();
  void ZeroTheDataRec() override;
  // The owning list's number of the entry's grid row.
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;

  TVersion21PlotEntryRec data;
};

class TConcPlotList : public TQSPlottingList {
 public:
  TConcPlotList(TQSBaseHolder* APatrao, int32_t signature, TTextoriumList ListType = lt_vedivarance_plot);

  TVedivarancePlotEntry* Row(int32_t entry) const { return dynamic_cast<TVedivarancePlotEntry*>(Get(entry)); }
  // The record of a grid row, the overall row included; an empty record
  // outside the rows.
  const TVersion21PlotEntryRec& CPlotDatum(int32_t ARow) const;
  // The entry index of a grid row (-1 for the overall row).
  int32_t EntryOfGridRow(int32_t ARow) const { return overall_row_wanted ? ARow - 1 : ARow; }
  // The row's name: its text label and search-word label, in the order of
  // the plot choices (lists of version 20 and older take the search word
  // from the holder).
  std::u16string FilenameWithSW(const TVersion21PlotEntryRec& d) const;
  // The full path of the row's text; empty when the holder has no such text.
  std::u16string FullFilenameFromPlot(const TVersion21PlotEntryRec& d) const;
  // Recomputes the overall entry and the two word totals from the rows (after
  // a list was read). Each text's words count once however many rows it has;
  // the label follows the holder's search words (OverallPlotLabel).
  void RebuildOverallEntry();

  TGridHeaderList CopyOfBaseHeadings() const override { return StandardGridHeadings(lt_vedivarance_plot); }
  void CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) override;
  int32_t OverallCount() const override { return overall_row_wanted ? 1 : TQSPlottingList::OverallCount(); }
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  void EnsureAlphabeticalAscendingSort() override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  // ARow is the grid row.
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t ARow) override;
  bool ReadFromStream(TQSStream& s) override;
  void Remove(int32_t index) override;
  void Set1Sort(int32_t level, int32_t key) override;
  bool SaveToStream(TQSStream& s) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  // nullptr outside 0 .. entries + OverallCount() - 1.
  const TGeneralPlotDataList* PlotListOfRow(int32_t ARow) const override;

  // The number kind of column 4: the per-million display setting when that
  // is above 2, else per thousand.
  static uint8_t PlotNumberType();
  // The value of sort key 0-7 for a row (keys 0 and 7 have no number).
  double SortValue(const TVedivarancePlotEntry& e, int32_t key) const;

  std::unique_ptr<TVedivarancePlotEntry> OverallPlotEntry;
  bool overall_row_wanted = false;
  int32_t words_in_all_relevant_files = 0;
  int32_t words_in_largest_file = 0;

 private:
  std::array<const TVedivarancePlotEntry*, kSortLevels> pivot_{};
  std::array<std::u16string, kSortLevels> pivot_text_;
};

class T_WholeHitlinerHolder;

// The plot of the holder's lines into its plot list (emptied first):
// grouped by the holder's plot choices with After_Options_Chosen, else one
// row per (text, search word). False, with no rows, for no texts or lines;
// otherwise whether a row was made. The holder's ComputePlot calls it.
bool ComputePlotList(T_WholeHitlinerHolder& holder, bool After_Options_Chosen);

// A holder's plot (one row per text and search word) counted on a worker
// while the calling thread makes other lists: made on the calling thread,
// which reads the texts and search words then; Count runs on one worker
// (no progress, no yielding; the cancel flag ends it). While it lives, the
// holder's ComputePlot(false) on this thread waits for it (yielding, a stop
// request cancels it) and takes the count when it went through every line
// and the lines, texts, ruler divisions and row order are those it counted;
// else it counts as usual.
class TPlotAhead {
 public:
  TPlotAhead(T_WholeHitlinerHolder& holder, std::atomic<bool>& cancel);
  ~TPlotAhead();
  TPlotAhead(const TPlotAhead&) = delete;
  TPlotAhead& operator=(const TPlotAhead&) = delete;
  // On the worker; a failure leaves the count to ComputePlot.
  void Count() noexcept;
  // Into `plot` for ComputePlot(false), when an ahead count of `holder`
  // fits; false (nothing changed) otherwise.
  static bool Take(T_WholeHitlinerHolder& holder, TConcPlotList& plot, int32_t divisions);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  TPlotAhead* outer_;
};

// Round(position x ratio) in single precision, halves to even, kept within
// the Int32 range.
int32_t ScaledPlotPosition(int32_t position, float ratio);

// The label with `name` added: unchanged when name stands in it already;
// unchanged and full when it has 20 characters or more; else name joined
// with ", ".
std::u16string AddNameToPlotLabel(const std::u16string& label, const std::u16string& name, bool& full);
// 0-based numbers shown from `base` on, ascending, runs of three or more as
// "a-b", joined by "," ({0,1,2,4} with base 1: "1-3,5").
std::u16string HumanAbbreviatedNumberListString(std::vector<int32_t> numbers, int32_t base);

}  // namespace qs
