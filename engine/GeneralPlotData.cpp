// Plot positions; see GeneralPlotData.h.
#include "engine/GeneralPlotData.h"

#include <algorithm>

#include "engine/MathsRoutines.h"
#include "engine/StreamForms.h"

namespace qs {

// Keeps the hits of a plot row as two parallel arrays, sorts them, hands them to the dispersion
// routine and streams them. The context array stays empty until a position arrives with text and
// from then on has one entry per position; adding, sorting and saving all rely on that. A load
// fills a separate list through the same adding path, so the rule holds for stored rows too.
void TGeneralPlotDataList::Add(int32_t position, std::u16string context) {
  if (!context.empty() || !contexts_.empty()) {
    contexts_.resize(positions_.size());  // the positions before had none
    contexts_.push_back(std::move(context));
  }
  positions_.push_back(position);
}

const std::u16string& TGeneralPlotDataList::ContextAt(int32_t i) const {
  // A reference is returned, so the empty string must outlive the call.
  static const std::u16string empty;
  if (i < 0 || static_cast<size_t>(i) >= contexts_.size()) return empty;
  return contexts_[static_cast<size_t>(i)];
}

void TGeneralPlotDataList::SortByPosition() {
  if (std::is_sorted(positions_.begin(), positions_.end())) return;
  if (contexts_.empty()) {
    std::stable_sort(positions_.begin(), positions_.end());
    return;
  }
  // Sorts indices, so that both arrays can be put in the same order.
  std::vector<size_t> order(positions_.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return positions_[a] < positions_[b]; });
  std::vector<int32_t> positions(order.size());
  std::vector<std::u16string> contexts(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    positions[k] = positions_[order[k]];
    // order[k] is a valid index here because a context array that is not empty is as long as
    // positions_.
    contexts[k] = std::move(contexts_[order[k]]);
  }
  positions_ = std::move(positions);
  contexts_ = std::move(contexts);
}

float TGeneralPlotDataList::ComputedDispersion() const {
  if (divisions < 1 || words_in_file <= 0) return 0.0f;
  return PositionsDispersion(positions_, words_in_file, divisions);
}

bool TGeneralPlotDataList::SaveToStream(TQSStream& s) const {
  bool ok = s.WriteInt32(words_in_file) && s.WriteInt32(divisions) && s.WriteInt32(Count());
  // A row without contexts writes an empty string for each position, which keeps the record layout
  // the same.
  for (int32_t i = 0; ok && i < Count(); ++i)
    ok = s.WriteInt32(positions_[static_cast<size_t>(i)]) && WriteAString(s, ContextAt(i));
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
  TGeneralPlotDataList read(words, parts);
  read.Reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t position = 0;
    std::u16string context;
    if (!s.ReadInt32(position) || !ReadAString(s, context)) return false;
    read.Add(position, std::move(context));
  }
  *this = std::move(read);
  return true;
}

}  // namespace qs
