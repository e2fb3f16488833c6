// Plot positions; see GeneralPlotData.h.
#include "engine/GeneralPlotData.h"

#include <algorithm>

#include "engine/MathsRoutines.h"
#include "engine/StreamForms.h"

namespace qs {

const TV2GeneralPlotDataRec& TGeneralPlotDataList::GetAPlot(int32_t i) const {
  static const TV2GeneralPlotDataRec empty;
  if (i < 0 || i >= Count()) return empty;
  return items_[static_cast<size_t>(i)].data;
}

void TGeneralPlotDataList::SortByPosition() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const TGeneralPlotDataHolder& a, const TGeneralPlotDataHolder& b) {
                     return a.data.position < b.data.position;
                   });
}

std::vector<int32_t> TGeneralPlotDataList::Positions() const {
  std::vector<int32_t> out;
  out.reserve(items_.size());
  for (const TGeneralPlotDataHolder& h : items_) out.push_back(h.data.position);
  return out;
}

float TGeneralPlotDataList::ComputedDispersion() const {
  if (divisions < 1 || words_in_file <= 0) return 0.0f;
  return PositionsDispersion(Positions(), words_in_file, divisions);
}

bool TGeneralPlotDataList::SaveToStream(TQSStream& s) const {
  bool ok = s.WriteInt32(words_in_file) && s.WriteInt32(divisions) && s.WriteInt32(Count());
  for (const TGeneralPlotDataHolder& h : items_) {
    if (!ok) break;
    ok = s.WriteInt32(h.data.position) && WriteAString(s, h.data.context);
  }
  return ok;
}

bool TGeneralPlotDataList::SaveRowPositions(TQSStream& s, const TGeneralPlotDataList* positions,
                                            int32_t words_in_file, int32_t divisions) {
  if (positions) return positions->SaveToStream(s);
  return TGeneralPlotDataList(words_in_file, divisions).SaveToStream(s);
}

bool TGeneralPlotDataList::ReadFromStream(TQSStream& s) {
  int32_t words = 0, parts = 0, count = 0;
  if (!s.ReadInt32(words) || !s.ReadInt32(parts) || !s.ReadInt32(count)) return false;
  // Each position takes at least its Int32 and the string's length.
  if (count < 0 || !s.Holds(static_cast<int64_t>(count) * 8)) return false;
  std::vector<TGeneralPlotDataHolder> items(static_cast<size_t>(count));
  for (TGeneralPlotDataHolder& h : items)
    if (!s.ReadInt32(h.data.position) || !ReadAString(s, h.data.context)) return false;
  words_in_file = words;
  divisions = parts;
  items_ = std::move(items);
  return true;
}

}  // namespace qs
