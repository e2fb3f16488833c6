/*
 * Selects a record's statistics by unit kind, folds measures in one at a time without storing
 * them, and finds divisions by binary search.
 */
#include "wordlists/WordlistTreeStats.h"

#include <algorithm>

namespace qs {

TText_stats_rec& UnitStats(TOne_text_stats_data& rec, int kind) {
  switch (kind) {
    case kUnitParagraph: return rec.paragraphs;
    case kUnitHeading: return rec.headings;
    case kUnitSection: return rec.sections;
    default: return rec.sentences;
  }
}

const TText_stats_rec& UnitStats(const TOne_text_stats_data& rec, int kind) {
  // The other overload only selects a member and writes nothing.
  return UnitStats(const_cast<TOne_text_stats_data&>(rec), kind);
}

void AddRunningStat(TText_stats_rec& s, double x) {
  const double n0 = s.count;
  const double n1 = n0 + 1.0;
  const double d = x - static_cast<double>(s.mean);
  // Needs the mean from before x, so it precedes the mean's update: 2 then 4 gives d = 2, sum 2,
  // mean 3.
  s.sd = static_cast<float>(static_cast<double>(s.sd) + d * d * n0 / n1);
  s.mean = static_cast<float>((n0 * static_cast<double>(s.mean) + x) / n1);
  ++s.count;
}

int32_t CorrectDivision(const std::vector<int64_t>& byte_divisions, int64_t position) {
  if (position < 0 || byte_divisions.empty()) return -1;
  // With limits {100, 250}, 99 gives 0, 100 gives 1, 250 gives -1.
  const auto it = std::upper_bound(byte_divisions.begin(), byte_divisions.end(), position);
  if (it == byte_divisions.end()) return -1;
  return static_cast<int32_t>(it - byte_divisions.begin());
}

}  // namespace qs
