// Every statistics formula of the system: relationship (collocation)
// statistics, keyness with its p value, BIC and log ratio, the associations of
// keyword-database words, dispersion, shares of totals, merged text
// statistics, the flat pair arrays and the shuffled numbers.
//
// Notation: J joint frequency, f1 and f2 the frequencies of the two words, N
// total tokens, S the span (left + right, at least 1). Natural logarithms
// unless log2 is said. Every routine returns a finite number: a term whose
// denominator is not above 0, or whose logarithm would be taken of a value not
// above 0, counts 0 (each routine states its cases). Counts are taken in
// double precision, so no product overflows.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/BaseGridRecords.h"

namespace qs {

// Relationship statistics by index (TRelationshipStats).
enum TRelationshipStats : uint8_t {
  rs_Dice = 0,
  rs_MI = 1,
  rs_MI3 = 2,
  rs_Z = 3,
  rs_LogLikelihood = 4,
  rs_T_Score = 5,
  rs_Log_Ratio = 6,
  rs_ConditionalProbabilityA = 7,
  rs_ConditionalProbabilityB = 8,
  rs_DeltaPA = 9,
  rs_DeltaPB = 10,
};
inline constexpr int kRelationshipStatsCount = 11;

// Two 16-bit values: words to the left and to the right.
struct Tdouble_smallint_type {
  int16_t left = 0;
  int16_t right = 0;
};

// The statistic `stat` for a pair. With E = f1*f2*S/N:
//   0 Dice 2J/(f1+f2); 1 MI log2(J/E); 2 MI3 log2(J^3/E); 3 Z (J-E)/sqrt(E);
//   4 log-likelihood G2 = 2*sum O*ln(O/E) over the 2x2 table
//     (J, f1-J, f2-J, N-f1-f2+J) with expected values row*column/N;
//   5 T score (J-E)/sqrt(J);
//   6 log ratio log2((J/f1) / ((f2-J)/(N-f1))), each count below 1 taken as 0.5;
//   7, 8 conditional probabilities o11/(o11+o12) and o11/(o11+o21);
//   9, 10 Delta P o11/(o11+o12) - o21/(o21+o22) and
//         o11/(o11+o21) - o12/(o12+o22);
//   where the table of 7-10 is o11 = J capped at 0..min(f1, f2), o12 = f1-o11,
//   o21 = f2-o11, o22 = N-f1-f2+o11 (0 when below): a joint count within a
//   span can exceed a frequency, and no cell may go negative, so 7 and 8 lie
//   in 0..1 and 9 and 10 in -1..1.
// Zero cases: MI and MI3 give 0 when J or E is not above 0; Z gives 0 when E
// is not above 0; T gives 0 when J is not above 0; a table cell of 0 or less
// adds nothing to G2; a fraction whose denominator is not above 0 counts 0.
// An unknown statistic gives 0.
float RelationshipComputation(uint8_t stat, int32_t joint, int32_t freq1, int32_t freq2,
                              int32_t total, Tdouble_smallint_type span);

// 2 * shared / (a + b); 0 when a + b is not above 0.
float Dice_Coefficient(int32_t shared, int32_t a, int32_t b);

// The display name of a relationship statistic ("MI", "log-likelihood", ...);
// empty for an unknown index.
std::u16string RelationshipAsString(uint8_t stat);

// ---- keyness ---------------------------------------------------------------

using Ttwo_KWlongints = std::array<int32_t, 2>;

// Exchanges the two values.
void SwapAround(Ttwo_KWlongints& pair);

// The scores of one key word. frequency: a (study), reference_frequency: b.
struct TKWStats {
  int32_t frequency = 0;
  int32_t reference_frequency = 0;
  float keyness = 0;    // G2, below 0 for a negative key word
  float BIC = 0;        // |G2| - ln(c + d)
  float log_ratio = 0;  // log2((a/c) / (b/d))
  bool negative = false;
};

// Keyness of study frequency a of c running words against reference
// frequency b of d (frequencies and totals study side first):
// G2 = 2*(a*ln(a/E1) + b*ln(b/E2)), E1 = c(a+b)/(c+d), E2 = d(a+b)/(c+d), a
// zero frequency adding nothing; negative when a/c < b/d. BIC = |G2| - ln(c+d)
// (|G2| when c + d is not above 0). Log ratio with 0.5 for a zero frequency.
// A total not above 0 gives keyness 0 and log ratio 0. The caller copies the
// fields into its key-word row.
TKWStats KWStatsCalculated(const Ttwo_KWlongints& frequencies, const Ttwo_KWlongints& totals);

// The p value of a keyness value from the chi-square distribution with one
// degree of freedom: erfc(sqrt(|G2| / 2)); 1 for 0.
double KeynessPValue(float keyness);
// The p value as the settings summary shows it: plain decimals down to
// 0.0001 ("0.05", "0.0001"), scientific below ("1.5E-12"), "0" for 0.
std::u16string PValueStr(double p);

// -|v| when negative, else v.
float FloatCorrectedIfBelowZero(bool negative, float value);

// ---- associations of two database words ------------------------------------
// a and b: texts where each word is key, J: texts where both are, N: all
// texts. The same definitions as the relationship statistics with S = 1.

float SpecificMutualInformation(int32_t a, int32_t b, int32_t J, int32_t N);
float MI3(int32_t a, int32_t b, int32_t J, int32_t N);
float Log_Likelihood(int32_t a, int32_t b, int32_t J, int32_t N);
float T_Score(int32_t a, int32_t b, int32_t J, int32_t N);
// log2((J/a) / ((b-J)/(N-a))), counts below 1 taken as 0.5. The total N is
// needed by the definition, so it is an argument here too.
float Log_Ratio(int32_t a, int32_t b, int32_t J, int32_t N);
// J / x with J capped at 0..x; 0 when x is not above 0.
float ConditionalProbability(int32_t x, int32_t J);
// Delta P A of the relationship statistics with S = 1 (the table above):
// J/a - (b-J)/(N-a) when J lies in 0..min(a, b) and N >= a + b - J, each
// fraction 0 when its denominator is not above 0.
float DeltaP(int32_t J, int32_t a, int32_t b, int32_t N);

// ---- dispersion --------------------------------------------------------------

// Juilland's D over the counts of n equal divisions:
// 1 - (sigma/mu)/sqrt(n-1), sigma the population standard deviation, kept
// within 0..1. 0 for no divisions or when every count is 0; 1 for n = 1.
float DispersionValue(const std::vector<int32_t>& division_counts);
float DispersionValue(const std::vector<double>& division_counts);

// The dispersion of word positions (0-based word numbers) over a text of
// words_in_text words cut into `divisions` equal parts; a position outside the
// text is counted in the nearest part. 0 when there are no positions, no
// words or no divisions.
float PositionsDispersion(const std::vector<int32_t>& positions, int64_t words_in_text,
                          int32_t divisions);

// The upper limits of `divs` equal parts of `total_bytes`, the byte divisions
// a list's dispersion is measured over: element k is
// total_bytes * (k + 1) / divs (none for divs below 1).
std::vector<int64_t> ByteDivisions(int64_t total_bytes, int32_t divs);

// ---- shares of totals ----------------------------------------------------------

// value as a share of total: per thousand for nd_per_thousand, per million for
// nd_per_million, a percentage for every other mode; 0 when total is not
// above 0.
float AsPercentOrPPMOfTotal(float value, int32_t total, uint8_t number_display);

// A numeric cell for count of total: with plain set the value is count itself
// (number type nd_plain), otherwise count as a percentage of total (number type
// nd_percent; 0 when total is not above 0). count, total and label are kept.
TNumberDisplayAndSinglesRec IntegerAsPercent(bool plain, int32_t count, int32_t total,
                                             const std::u16string& label);

// ---- text statistics ------------------------------------------------------------

// A count with the mean and standard deviation of what was counted (a
// sentence count and the mean and standard deviation of sentence lengths).
struct TText_stats_rec {
  int32_t count = 0;
  float mean = 0;
  float sd = 0;
};
static_assert(sizeof(TText_stats_rec) == 12);

// The statistics of both together: counts added, the mean weighted by the
// counts, the sample standard deviation of the pooled data
// (sqrt(((n1-1)s1^2 + (n2-1)s2^2 + n1*n2/(n1+n2)*(m1-m2)^2) / (n1+n2-1)),
// 0 when the pooled count is below 2). Negative counts count 0.
TText_stats_rec MergedTextStats(const TText_stats_rec& a, const TText_stats_rec& b);

// ---- flat arrays of pairs ---------------------------------------------------------

// n * (n + 1) / 2: the length of a flat array with one value per unordered
// pair of n + 1 items (callers pass the number of items minus one); 0 for n
// below 1.
int64_t SingleArrayLengthForXInterRelationships(int32_t n);
// The place of the pair (x, y), 0 <= x < y < m, in such an array for m items
// (row by row: (0,1), (0,2) ... (0,m-1), (1,2) ...). x and y are exchanged when
// x > y; -1 when x == y or either lies outside 0..m-1.
int64_t SingleArrayPosForXYValue(int32_t x, int32_t y, int32_t m);

// ---- shuffled numbers ----------------------------------------------------------------

// The numbers 0 .. n-1 in random order, each exactly once.
class TShuffledNumbers {
 public:
  explicit TShuffledNumbers(int32_t n);
  // A fixed seed gives the same order every time (tests).
  TShuffledNumbers(int32_t n, uint64_t seed);
  // The i-th number; -1 outside 0 .. Count()-1.
  int32_t GetANumber(int32_t i) const;
  int32_t Count() const { return static_cast<int32_t>(numbers_.size()); }

 private:
  void Fill(int32_t n, std::mt19937_64& rng);
  std::vector<int32_t> numbers_;
};

}  // namespace qs
