// The key-word plot (list type 11, grid kind 16): one row per positive key
// word with the word positions of its hits in the study text, their
// dispersion, the key word's keyness, its hit count and the number of
// key-word links it takes part in; above the entries one overall row that
// plots the hits of every key word. T_WholeKeywordsHolder::ComputePlots
// builds it (KWPlotCompute.cpp); the link computation reads it.
//
// Grid rows: row 0 is the overall row, row r (r >= 1) entry r - 1; every
// display, numeric and cloud operation takes grid rows. Columns: 0 N,
// 1 key word, 2 dispersion, 3 keyness, 4 links, 5 hits, 6 the plot; set
// columns from 7. Sort keys: 0 word, 1 dispersion, 2 keyness (the default),
// 3 links, 4 hits, 5 first position, 6 set.
//
// Row stream (list version 15 and later), little-endian:
//   0  Single plot_keyness     4  Single dispersion     8  Int32 divisions
//   12 Int32 link_tokens       16 Int32 words_in_file   20 Int32 hits
//   24 UInt8 IsOverallEntry    25 3 spare bytes (0)      28 Int32 wd_entry_number
//   32 28 spare bytes (0)
//   60 the word (stored word form of the holder's encoding, StreamForms.h)
//   then the position list (GeneralPlotData.h)
// Below version 15 a row has 20 bytes in place of the 60: Single keyness,
// Single dispersion, Int32 link_tokens, Int32 words_in_file, Int32 hits
// (divisions are 8). A row whose divisions (its own or its position list's)
// are outside 1..10,000, or whose word or position list cannot be read,
// fails.
//
// List stream: the common list stream (version raised to 22 at least), the
// overall row (read from version 16 on), the 60 bytes of plot settings
// (read from version 17 on). Reading version 22 and later keeps the rows'
// entry numbers and marks them reliable for the links; versions 16 to 21
// renumber the rows 1, 2, 3 ... and mark them unreliable.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/GeneralPlotData.h"
#include "keywords/KWLinks.h"
#include "vedivarance/PlottingList.h"

namespace qs {

inline constexpr uint8_t kKWPlotGridKind = 16;
inline constexpr int32_t kKWPlotListVersion = 22;
inline constexpr int32_t kKWPlotRowBytes = 60;
inline constexpr int32_t kKWPlotOldRowBytes = 20;
inline constexpr int32_t kKWPlotDefaultDivisions = 8;
inline constexpr int32_t kKWPlotMaxDivisions = 10000;
inline constexpr char16_t kQSKWPlotOverall[] = u"Overall";

// One plot row. The word and the position list belong to the entry that
// holds the record; a copy (PlotData) only looks at them.
struct TKWPlot_entry_rec {
  float plot_keyness = 0;
  float dispersion = 0;
  int32_t divisions = 0;
  int32_t link_tokens = 0;
  int32_t words_in_file = 0;
  int32_t hits = 0;
  bool IsOverallEntry = false;
  int32_t wd_entry_number = 0;
  void* w = nullptr;
  TGeneralPlotDataList* plot_positions = nullptr;

  // The 60 stored bytes, and the record's numbers taken from them.
  std::array<uint8_t, kKWPlotRowBytes> Raw60() const;
  void Raw60From(const uint8_t* bytes);
};

class TKWPlotList;
template <class List>
class TSortKeyTable;

class TKWPlotEntry : public TQSBaseListObject {
 public:
  TKWPlotEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  // Takes over the record with its word and position list.
  TKWPlotEntry(TQSBaseLemmaMatchCapableList* AParent, const TKWPlot_entry_rec& d, bool IsOverall);
  ~TKWPlotEntry() override;

  TKWPlot_entry_rec data;

  // Releases the word; empties the position list, which stays.
  void ClearData();
  void ZeroTheDataRec() override;
  void ConvertEntryToUnicode(uint16_t cp) override;
  float GetAValueAsSingle(int32_t row, int32_t column) const override;
  std::u16string MainWordOnly() const override;
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  const void* MainWordAsPointer() const override { return data.w; }
  int32_t MainWordLength() const override;
  int32_t MainWordFrequency() const override { return data.hits; }
  float GetDispersion() const override { return data.dispersion; }
};

class TKWPlotList : public TQSPlottingList, public TKWLinkPlotNames {
 public:
  explicit TKWPlotList(TQSBaseHolder* APatrao);
  ~TKWPlotList() override;

  bool reliable_Kwlink_numbers = false;
  bool sw_limit_reached = false;
  int32_t words_in_file = 0;

  TKWPlotEntry* Row(int32_t r) const { return dynamic_cast<TKWPlotEntry*>(Get(r)); }
  TKWPlotEntry& OverallPlotEntry() { return *overall_; }
  const TKWPlotEntry& OverallPlotEntry() const { return *overall_; }
  // The record of grid row ARow (0 the overall row); a zero record beyond.
  TKWPlot_entry_rec PlotData(int32_t ARow) const;

  // TKWLinkPlotNames
  bool LinkNumbersReliable() const override { return reliable_Kwlink_numbers; }
  int32_t PlotEntryCount() const override { return Count(); }
  std::u16string PlotEntryWordOf(int32_t n) const override;

  const TGeneralPlotDataList* PlotListOfRow(int32_t ARow) const override;
  int32_t OverallCount() const override { return 1; }
  TGridHeaderList CopyOfBaseHeadings() const override;
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  // Grid rows.
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;
  void EnsureAlphabeticalAscendingSort() override;
  int32_t Find_Word(const std::u16string& word) override;
  using TQSPlottingList::Find_Word;
  TWordFreqAndSourceNum GetNextCloudDatum() override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) override;

 private:
  int KeyZeroCompare(const std::u16string& word, const std::u16string& base) const;
  struct LevelBase {
    std::u16string word;
    double number = 0;
    std::u16string category;
  };
  std::array<LevelBase, kSortLevels> base_{};
  // The sort kinds: each one's comparison and the pivot values it notes.
  static const TSortKeyTable<TKWPlotList>& SortKeys();
  std::unique_ptr<TKWPlotEntry> overall_;
};

// The word of plot entry n (0-based); empty when n is not an entry.
std::u16string PlotEntryWord(const TKWPlotList& plots, int32_t n);

}  // namespace qs
