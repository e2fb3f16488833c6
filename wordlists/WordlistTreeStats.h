// How the word tree measures units and type/token windows in the per-text
// statistics records (TOne_text_stats_rec): count, running mean and running
// sum of squared deviations, the sum standing in the record's standard
// deviation field until FinishStandardDeviations completes the record.
//
// Also here: the division finder of dispersion (which byte division of a
// list a position falls in; engine/MathsRoutines.h ByteDivisions makes them).
#pragma once

#include <cstdint>
#include <vector>

#include "results/StatsListRecord.h"

namespace qs {

// Unit kinds of the statistics.
inline constexpr int kUnitSentence = 1;
inline constexpr int kUnitParagraph = 2;
inline constexpr int kUnitHeading = 3;
inline constexpr int kUnitSection = 4;

// The record's count, mean and deviation triplet of a unit kind (1..4).
TText_stats_rec& UnitStats(TOne_text_stats_data& rec, int kind);
const TText_stats_rec& UnitStats(const TOne_text_stats_data& rec, int kind);

// One more measure x: n' := n + 1; M += (x - mean)^2 * n / n' (formed in
// double); mean := (n * mean + x) / n'; n := n'. M is kept in the sd field.
void AddRunningStat(TText_stats_rec& s, double x);

// The byte division of the run that a position falls in: the first k with
// position < byte_divisions[k] (the divisions' upper limits, ascending);
// -1 when the position lies in none (negative, or at or beyond the last).
int32_t CorrectDivision(const std::vector<int64_t>& byte_divisions, int64_t position);

}  // namespace qs
