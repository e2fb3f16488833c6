// TQSPlottingList: the base of the plot lists (the vedivarance plot and the
// key-word plot). A plot row shows where in a text the hits of one search
// word fall; the row's positions are a TGeneralPlotDataList. The base finds
// the hit nearest to a point of a plot, steps from hit to hit across rows,
// turns a pixel of a plot cell into a word number, hands a row's positions
// to a grid cell and stores the holder's plot settings in a stream.
//
// A derived list says which position list each grid row has by overriding
// PlotListOfRow, and, when it shows overall rows above its entries, by
// overriding OverallCount. Its constructor calls SetSortSettingsToDefault
// itself (a virtual call from this constructor reaches only this class).
//
// Plot settings stream: the 60 bytes of TGeneralPlotSettings as they stand.
#pragma once

#include <cstdint>
#include <string>

#include "engine/GeneralPlotData.h"
#include "results/BaseLemmaMatchCapableList.h"
#include "settings/SettingsBlock.h"

namespace qs {

// The hit NearestContextWord or NextGeneralPlotList found last.
struct TContextHitnumAndWordnum_rec {
  std::u16string ctx;           // the hit's context
  int32_t grid_row_number = 0;  // grid row + 1; 0: no hit found yet
  int32_t hitnum = 0;           // index in the row's list; -99 while stepping back into the previous row
  int32_t wrdnum = 0;           // word number of the hit
};

// Marks the step back into the previous row, whose last hit is taken.
inline constexpr int32_t kPlotHitOfPreviousRow = -99;

class TQSPlottingList : public TQSBaseLemmaMatchCapableList {
 public:
  TQSPlottingList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t ASignature, TTextoriumList AlistType,
                  uint8_t AbaseGridKind);

  // The hit of aList nearest to word number wordnum within words_in_file
  // div 100 words (ties: the earlier hit); aList must be in position order.
  // Found: the hit with grid_row_number := GridRownum (the caller's grid row
  // + 1), also remembered in LastGoodContextHitnumAndWordNumRec. None: an
  // all-zero record and the remembered hit unchanged. plot_width is unused.
  TContextHitnumAndWordnum_rec NearestContextWord(const TGeneralPlotDataList* aList, int32_t words_in_file,
                                                  int32_t wordnum, int32_t plot_width, int32_t GridRownum);
  // Moves the remembered hit by `next` hits (+1 forward, -1 back), across
  // rows: forward past a row's last hit is hit 0 of the next row with
  // positions, back past hit 0 the last hit of the previous one. Returns
  // the position list of the row landed on (gridrow := that grid row), or
  // nullptr when there is no further hit. A fresh list starts at row 0.
  const TGeneralPlotDataList* NextGeneralPlotList(int32_t next, int32_t& gridrow);
  // The word number under pixel_position of a plot cell rect_width pixels
  // wide (its absolute value): scaled by aList's words_in_file for the
  // overall row, else by words_in_file; rounded half to even in single
  // precision. 0 when rect_width is 0 (or the overall row has no list).
  static int32_t WordNumFromPlotPixelPosition(const TGeneralPlotDataList* aList, bool IsOverallEntry,
                                              int32_t words_in_file, int32_t pixel_position, int32_t rect_width);
  // Marks the cell as a plot cell and copies aList's positions and contexts
  // into it, in list order (none for a null list).
  static void CopyPlotsToGridDataRec(TGrid_data_rec& cell, const TGeneralPlotDataList* aList);
  // The holder's plot settings (60 bytes); True exactly when all 60 bytes
  // were transferred. A list whose holder keeps no plot settings uses its own.
  bool ReadPlotSettings(TQSStream& s);
  bool SavePlotSettings(TQSStream& s);
  settings::TGeneralPlotSettings& PlotSettings();

  // The position list of grid row ARow; nullptr when the row has none (the
  // base has none).
  virtual const TGeneralPlotDataList* PlotListOfRow(int32_t ARow) const { return nullptr; }

  bool CloudDataNeedsSorting() const override { return true; }
  // The entry index of grid row i: Max(0, i - OverallCount()).
  int32_t ConvertedForFrequency(int32_t i, uint8_t window_type) const override;

  TContextHitnumAndWordnum_rec LastGoodContextHitnumAndWordNumRec;

 private:
  settings::TGeneralPlotSettings own_plot_settings_{};
};

}  // namespace qs
