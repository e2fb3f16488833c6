// Plot positions: the word numbers at which the hits of one plot row are
// drawn, each with the characters around its hit, and the dispersion of
// those positions over the text. The vedivarance plot and the key-word plot
// keep one TGeneralPlotDataList per row.
//
// Stream of a TGeneralPlotDataList (little-endian):
//   Int32 words_in_file   the word total the positions are plotted against
//   Int32 divisions       equal parts of the text for the dispersion
//   Int32 count           0 <= count
//   count x { Int32 position; String context (StreamForms.h) }
// The reader takes words_in_file and divisions as stored. It refuses a
// negative count and one the bytes left cannot hold (8 bytes at least per
// position) before it allocates; on refusal the list is unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/BaseStream.h"

namespace qs {

// One plot position.
struct TV2GeneralPlotDataRec {
  int32_t position = 0;     // word number at which the hit is drawn
  std::u16string context;   // characters around the hit, or empty
};

// A plot row keeps its positions and, apart, their contexts: a row of a
// frequent word holds hundreds of thousands of positions, most often
// without contexts, and then takes 4 bytes a position.
class TGeneralPlotDataList {
 public:
  explicit TGeneralPlotDataList(int32_t AWordsInFile = 0, int32_t ADivisions = 8)
      : words_in_file(AWordsInFile), divisions(ADivisions) {}

  int32_t Count() const { return static_cast<int32_t>(positions_.size()); }
  // Room for n positions (the memory is taken as they are added).
  void Reserve(size_t n) { positions_.reserve(n); }
  // Appends one position.
  void Add(int32_t position, std::u16string context);
  // The i-th record in list order; an empty record outside the list.
  TV2GeneralPlotDataRec GetAPlot(int32_t i) const { return {PositionAt(i), ContextAt(i)}; }
  // Its position and its context alone (0 and empty outside the list).
  int32_t PositionAt(int32_t i) const {
    return i < 0 || i >= Count() ? 0 : positions_[static_cast<size_t>(i)];
  }
  const std::u16string& ContextAt(int32_t i) const;
  // Empties the list; words_in_file and divisions stay.
  void Clear() {
    positions_.clear();
    contexts_.clear();
  }
  // Ascending order of position (stable: equal positions keep their order).
  void SortByPosition();
  // The position of the first and of the last record; 0 for an empty list.
  int32_t GetFirstPlot() const { return positions_.empty() ? 0 : positions_.front(); }
  int32_t GetLastPlot() const { return positions_.empty() ? 0 : positions_.back(); }
  // The positions in list order.
  const std::vector<int32_t>& Positions() const { return positions_; }
  // The dispersion of the positions over words_in_file words cut into
  // `divisions` parts (PositionsDispersion); 0 with no positions, no words
  // or divisions below 1.
  float ComputedDispersion() const;

  bool SaveToStream(TQSStream& s) const;
  bool ReadFromStream(TQSStream& s);
  // A plot row's positions: `positions`, or for a row without any an empty
  // list of words_in_file words and `divisions` parts.
  static bool SaveRowPositions(TQSStream& s, const TGeneralPlotDataList* positions, int32_t words_in_file,
                               int32_t divisions);

  int32_t words_in_file;
  int32_t divisions;

 private:
  std::vector<int32_t> positions_;
  // One a position once any position has a context; empty till then.
  std::vector<std::u16string> contexts_;
};

}  // namespace qs
