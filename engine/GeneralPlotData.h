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

// One item of a TGeneralPlotDataList.
struct TGeneralPlotDataHolder {
  TV2GeneralPlotDataRec data;
};

class TGeneralPlotDataList {
 public:
  explicit TGeneralPlotDataList(int32_t AWordsInFile = 0, int32_t ADivisions = 8)
      : words_in_file(AWordsInFile), divisions(ADivisions) {}

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Room for n positions (the memory is taken as they are added).
  void Reserve(size_t n) { items_.reserve(n); }
  // Appends one position.
  void Add(TGeneralPlotDataHolder item) { items_.push_back(std::move(item)); }
  void Add(int32_t position, std::u16string context) { items_.push_back({{position, std::move(context)}}); }
  // The i-th record in list order; an empty record outside the list.
  const TV2GeneralPlotDataRec& GetAPlot(int32_t i) const;
  // Empties the list; words_in_file and divisions stay.
  void Clear() { items_.clear(); }
  // Ascending order of position (stable: equal positions keep their order).
  void SortByPosition();
  // The position of the first and of the last record; 0 for an empty list.
  int32_t GetFirstPlot() const { return items_.empty() ? 0 : items_.front().data.position; }
  int32_t GetLastPlot() const { return items_.empty() ? 0 : items_.back().data.position; }
  // The positions in list order.
  std::vector<int32_t> Positions() const;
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
  std::vector<TGeneralPlotDataHolder> items_;
};

}  // namespace qs
