// The plot-list base; see PlottingList.h.
#include "vedivarance/PlottingList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "results/Textoriumholder.h"

namespace qs {

// Finds plot hits by word number, steps between them across grid rows, and converts pixels to word
// numbers. The search and the stepping share one remembered hit: NearestContextWord sets it, and
// NextGeneralPlotList moves on from it. Rows are reached through PlotListOfRow, so stepping works
// on whatever lists a derived class supplies. Plot settings are read and written through one
// accessor, which picks the holder's copy or the list's own.
TQSPlottingList::TQSPlottingList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t ASignature,
                                 TTextoriumList AlistType, uint8_t AbaseGridKind)
    : TQSBaseLemmaMatchCapableList(APatrao, TheEntriesClass, ASignature, AlistType, AbaseGridKind) {
  SetSortSettingsToDefault(true);
}

// With one overall row, grid rows 0 and 1 both give entry 0, and row 2 gives entry 1.
int32_t TQSPlottingList::ConvertedForFrequency(int32_t i, uint8_t) const { return std::max(0, i - OverallCount()); }

TContextHitnumAndWordnum_rec TQSPlottingList::NearestContextWord(const TGeneralPlotDataList* aList,
                                                                 int32_t words_in_file, int32_t wordnum, int32_t,
                                                                 int32_t GridRownum) {
  TContextHitnumAndWordnum_rec r;
  if (!aList) return r;
  // Integer division: a text of 1,000 words gives a window of 10, and one under 100 words gives 0,
  // so only an exact match counts.
  const int64_t window = words_in_file / 100;
  int32_t best = -1;
  int64_t best_distance = 0;
  for (int32_t i = 0; i < aList->Count(); ++i) {
    const int64_t p = aList->PositionAt(i);
    // Positions ascend, so once one lies beyond the window every later one does too; an unsorted
    // list could lose hits here.
    if (p - wordnum > window) break;
    const int64_t distance = std::llabs(static_cast<int64_t>(wordnum) - p);
    if (distance > window) continue;
    if (best < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  if (best < 0) return r;
  r.ctx = aList->ContextAt(best);
  r.grid_row_number = GridRownum;
  r.hitnum = best;
  r.wrdnum = aList->PositionAt(best);
  LastGoodContextHitnumAndWordNumRec = r;
  return r;
}

const TGeneralPlotDataList* TQSPlottingList::NextGeneralPlotList(int32_t next, int32_t& gridrow) {
  TContextHitnumAndWordnum_rec& R = LastGoodContextHitnumAndWordNumRec;
  if (R.grid_row_number == 0) R.grid_row_number = 1;
  gridrow = R.grid_row_number - 1;
  // R is a reference, so the remembered hit number changes even when nullptr is returned.
  R.hitnum += next;
  const TGeneralPlotDataList* kept = nullptr;
  const int32_t last_row = TotalRowCount();
  do {
    const TGeneralPlotDataList* list = PlotListOfRow(gridrow);
    if (!list) return nullptr;
    // The last index is known only once the previous row's list is fetched. An empty row gives -1,
    // which sends the step back one row further.
    if (R.hitnum == kPlotHitOfPreviousRow) R.hitnum = list->Count() - 1;
    if (R.hitnum >= list->Count()) {
      R.hitnum = 0;
      ++gridrow;
    } else if (R.hitnum < 0) {
      R.hitnum = kPlotHitOfPreviousRow;
      --gridrow;
    } else {
      kept = list;
    }
  } while (!kept && gridrow >= 0 && gridrow <= last_row);
  if (kept) {
    R.grid_row_number = gridrow + 1;
    R.wrdnum = kept->PositionAt(R.hitnum);
    R.ctx = kept->ContextAt(R.hitnum);
  }
  return kept;
}

int32_t TQSPlottingList::WordNumFromPlotPixelPosition(const TGeneralPlotDataList* aList, bool IsOverallEntry,
                                                      int32_t words_in_file, int32_t pixel_position,
                                                      int32_t rect_width) {
  if (rect_width == 0) return 0;
  if (IsOverallEntry && !aList) return 0;
  const float width = std::fabs(static_cast<float>(rect_width));
  const float words = static_cast<float>(IsOverallEntry ? aList->words_in_file : words_in_file);
  // For 1,000 words across 200 pixels the scale is 5, so pixel 50 gives word 250.
  const float scale = words / width;
  const float v = std::nearbyintf(static_cast<float>(pixel_position) * scale);
  // The negated test also rejects NaN; converting an out-of-range float to int32_t would be
  // undefined.
  if (!(v > -2147483648.0f && v < 2147483647.0f)) return 0;
  return static_cast<int32_t>(v);
}

void TQSPlottingList::CopyPlotsToGridDataRec(TGrid_data_rec& cell, const TGeneralPlotDataList* aList) {
  cell.cell_kind = gdk_plot;
  cell.plot_positions.clear();
  cell.plot_contexts.clear();
  if (!aList) return;
  cell.plot_positions.reserve(static_cast<size_t>(aList->Count()));
  cell.plot_contexts.reserve(static_cast<size_t>(aList->Count()));
  for (int32_t i = 0; i < aList->Count(); ++i) {
    cell.plot_positions.push_back(aList->PositionAt(i));
    cell.plot_contexts.push_back(aList->ContextAt(i));
  }
}

settings::TGeneralPlotSettings& TQSPlottingList::PlotSettings() {
  if (auto* h = dynamic_cast<TTextoriumholder*>(Holder())) return h->plot_settings;
  return own_plot_settings_;
}

bool TQSPlottingList::ReadPlotSettings(TQSStream& s) {
  // Read into a local first, so a short read leaves the current settings untouched.
  settings::TGeneralPlotSettings read{};
  if (!s.ReadBuffer(&read, sizeof read)) return false;
  PlotSettings() = read;
  return true;
}

bool TQSPlottingList::SavePlotSettings(TQSStream& s) {
  return s.WriteBuffer(&PlotSettings(), sizeof(settings::TGeneralPlotSettings));
}

}  // namespace qs
