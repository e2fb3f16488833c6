/*
 * Turns integer counts into scores for word pairs, key words, dispersion and pooled text
 * statistics, and supplies pair indexing and random orders. The arithmetic runs in double, and
 * float scores are narrowed through one final step that keeps NaN and infinity out. A single
 * switch holds the pair formulas: the collocation entry point feeds it a span, while the entry
 * points for database words reorder their arguments and pass a span of 1. Apart from the shuffled
 * numbers, which are filled once on construction, nothing is kept between calls, so the order of
 * calls does not matter.
 */
#include "engine/MathsRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "engine/ExportText.h"

namespace qs {
namespace {

// Any result that is not finite becomes 0, so no caller sees NaN or infinity.
float Finite(double v) {
  if (!std::isfinite(v)) return 0.0f;
  // A finite double can still lie beyond the float range, which ends near 3.4e38, so the value is
  // cut here before the cast.
  if (v > 3.0e38) return 3.0e38f;
  if (v < -3.0e38) return -3.0e38f;
  return static_cast<float>(v);
}

double Frac(double num, double den) { return den > 0 ? num / den : 0.0; }

// O * ln(O / E) for one cell; 0 when O or E is not above 0.
double GTerm(double o, double e) { return (o > 0 && e > 0) ? o * std::log(o / e) : 0.0; }

double Log2Ratio(double j, double f1, double f2, double n) {
  // Raising values below 1 to 0.5 also catches a negative f2 - j, so both ratios stay positive and
  // the logarithm exists. With j = 10, f1 = 100, f2 = 30, n = 10100: top is 0.1, bottom is 20 /
  // 10000 = 0.002, and log2(50) is about 5.64.
  auto half = [](double x) { return x < 1 ? 0.5 : x; };
  double top = half(j) / half(f1);
  double bottom = half(f2 - j) / half(n - f1);
  return std::log2(top / bottom);
}

// Dunning's G2 for the 2x2 table of a pair.
double PairLogLikelihood(double j, double f1, double f2, double n) {
  if (n <= 0) return 0.0;
  // Observed and expected cells must stand in the same order, since the loop pairs them by index.
  // For j = 10, f1 = 20, f2 = 30, n = 100 they are 10, 10, 20, 60 against 6, 14, 24, 56, and G2 is
  // about 4.47.
  double o[4] = {j, f1 - j, f2 - j, n - f1 - f2 + j};
  double e[4] = {f1 * f2 / n, f1 * (n - f2) / n, (n - f1) * f2 / n, (n - f1) * (n - f2) / n};
  double g = 0;
  for (int k = 0; k < 4; ++k) g += GTerm(o[k], e[k]);
  return 2.0 * g;
}

// The 2x2 table of a pair: o11 both words, o12 word 1 without word 2, o21
// word 2 without word 1, o22 neither. A joint count within a span can exceed
// either frequency (one occurrence lies in the spans of several others), so the
// joint cell is capped at both frequencies and the total raised to hold the
// table when it is smaller: no cell is negative, and every share of a row or
// column lies in 0..1.
struct PairTable {
  double o11, o12, o21, o22;
};

PairTable CountedPairTable(double j, double f1, double f2, double n) {
  // Negative frequencies are raised to 0 first because std::clamp needs its upper bound to be no
  // lower than its lower one. With j = 12, f1 = 10, f2 = 8, n = 9 the cells become 8, 2, 0 and 0,
  // the last one raised from -1.
  f1 = std::max(f1, 0.0);
  f2 = std::max(f2, 0.0);
  PairTable t;
  t.o11 = std::clamp(j, 0.0, std::min(f1, f2));
  t.o12 = f1 - t.o11;
  t.o21 = f2 - t.o11;
  t.o22 = std::max(n - f1 - f2 + t.o11, 0.0);
  return t;
}

// P(word 2 | word 1) = o11 / (o11 + o12).
double ProbabilityGivenFirst(const PairTable& t) { return Frac(t.o11, t.o11 + t.o12); }
// P(word 1 | word 2) = o11 / (o11 + o21).
double ProbabilityGivenSecond(const PairTable& t) { return Frac(t.o11, t.o11 + t.o21); }
// P(word 2 | word 1) - P(word 2 | not word 1).
double DeltaPGivenFirst(const PairTable& t) { return ProbabilityGivenFirst(t) - Frac(t.o21, t.o21 + t.o22); }
// P(word 1 | word 2) - P(word 1 | not word 2).
double DeltaPGivenSecond(const PairTable& t) { return ProbabilityGivenSecond(t) - Frac(t.o12, t.o12 + t.o22); }

double Relationship(uint8_t stat, double j, double f1, double f2, double n, double s) {
  // The expected joint count; the span enters here alone, so it affects only MI, MI3, Z and the T
  // score. For f1 = 100, f2 = 50, s = 10, n = 100000, E is 0.5; a joint count of 8 then gives MI
  // log2(16) = 4, MI3 log2(1024) = 10 and a T score of about 2.65.
  double e = Frac(f1 * f2 * s, n);
  switch (stat) {
    case rs_Dice:
      return Frac(2.0 * j, f1 + f2);
    case rs_MI:
      return (j > 0 && e > 0) ? std::log2(j / e) : 0.0;
    case rs_MI3:
      return (j > 0 && e > 0) ? std::log2(j * j * j / e) : 0.0;
    case rs_Z:
      return e > 0 ? (j - e) / std::sqrt(e) : 0.0;
    case rs_LogLikelihood:
      return PairLogLikelihood(j, f1, f2, n);
    case rs_T_Score:
      return j > 0 ? (j - e) / std::sqrt(j) : 0.0;
    case rs_Log_Ratio:
      return Log2Ratio(j, f1, f2, n);
    case rs_ConditionalProbabilityA:
      return ProbabilityGivenFirst(CountedPairTable(j, f1, f2, n));
    case rs_ConditionalProbabilityB:
      return ProbabilityGivenSecond(CountedPairTable(j, f1, f2, n));
    case rs_DeltaPA:
      return DeltaPGivenFirst(CountedPairTable(j, f1, f2, n));
    case rs_DeltaPB:
      return DeltaPGivenSecond(CountedPairTable(j, f1, f2, n));
    default:
      return 0.0;
  }
}

template <class T>
float Juilland(const std::vector<T>& counts) {
  const size_t n = counts.size();
  if (n == 0) return 0.0f;
  double sum = 0;
  for (T c : counts) sum += static_cast<double>(c);
  // This test must precede the one for n == 1, so that a single empty division gives 0 and not 1.
  // It also keeps the mean, a divisor below, away from 0.
  if (sum == 0) return 0.0f;
  if (n == 1) return 1.0f;
  double mean = sum / static_cast<double>(n);
  double ss = 0;
  for (T c : counts) {
    double d = static_cast<double>(c) - mean;
    ss += d * d;
  }
  double sd = std::sqrt(ss / static_cast<double>(n));
  // For counts that are not negative, sd / mean is at most sqrt(n - 1), reached when one division
  // holds everything: 4, 0, 0, 0 gives 0. Counts 4 and 2 give sd 1, mean 3 and a result of about
  // 0.67.
  double d = 1.0 - (sd / std::fabs(mean)) / std::sqrt(static_cast<double>(n - 1));
  return Finite(std::clamp(d, 0.0, 1.0));
}

}  // namespace

float RelationshipComputation(uint8_t stat, int32_t joint, int32_t freq1, int32_t freq2,
                              int32_t total, Tdouble_smallint_type span) {
  // A span of 0 + 0 counts as one position; otherwise E would be 0 and MI, MI3 and Z would all
  // fall to 0.
  double s = std::max(1, static_cast<int>(span.left) + static_cast<int>(span.right));
  return Finite(Relationship(stat, joint, freq1, freq2, total, s));
}

float Dice_Coefficient(int32_t shared, int32_t a, int32_t b) {
  // Widening a before the addition keeps a + b from overflowing 32 bits.
  return Finite(Frac(2.0 * shared, static_cast<double>(a) + b));
}

std::u16string RelationshipAsString(uint8_t stat) {
  // The statistic is the index, so the names must keep the order of TRelationshipStats. A name
  // left out would leave a null pointer at the end of the table.
  static const char16_t* const kNames[kRelationshipStatsCount] = {
      u"Dice coefficient", u"MI",           u"MI3",
      u"Z score",          u"log-likelihood", u"T score",
      u"log ratio",        u"conditional probability A", u"conditional probability B",
      u"Delta P A",        u"Delta P B"};
  return stat < kRelationshipStatsCount ? kNames[stat] : u"";
}

void SwapAround(Ttwo_KWlongints& pair) { std::swap(pair[0], pair[1]); }

TKWStats KWStatsCalculated(const Ttwo_KWlongints& frequencies, const Ttwo_KWlongints& totals) {
  TKWStats r;
  r.frequency = frequencies[0];
  r.reference_frequency = frequencies[1];
  const double a = frequencies[0], b = frequencies[1];
  const double c = totals[0], d = totals[1];
  double g2 = 0, lr = 0;
  if (c > 0 && d > 0) {
    // Example: 20 of 1000 against 10 of 1000 gives E1 = E2 = 15, G2 about 3.40, log ratio 1 and
    // BIC about 3.40 - 7.60 = -4.20.
    double e1 = c * (a + b) / (c + d);
    double e2 = d * (a + b) / (c + d);
    g2 = 2.0 * (GTerm(a, e1) + GTerm(b, e2));
    r.negative = a * d < b * c;  // a/c < b/d without division
    lr = std::log2(((a < 1 ? 0.5 : a) / c) / ((b < 1 ? 0.5 : b) / d));
  }
  // The direction is carried by the negative flag alone; BIC needs the unsigned value, so the sign
  // goes only into keyness.
  g2 = std::fabs(g2);
  r.keyness = FloatCorrectedIfBelowZero(r.negative, Finite(g2));
  r.BIC = Finite(c + d > 0 ? g2 - std::log(c + d) : g2);
  r.log_ratio = Finite(lr);
  return r;
}

double KeynessPValue(float keyness) {
  // The sign of a negative key word is dropped, so 3.84 and -3.84 both give about 0.05.
  double p = std::erfc(std::sqrt(std::fabs(static_cast<double>(keyness)) / 2.0));
  return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
}

std::u16string PValueStr(double p) {
  char buf[64];
  // Written as a negated test so that NaN also ends here.
  if (!(p > 0)) return u"0";
  if (p >= 0.0001) {
    // Zeros go before the point: "0.050000" becomes "0.05" and "1.000000" becomes "1". This relies
    // on the decimals being present, or zeros of the whole part would be stripped.
    std::u16string s = FormattedWithDecimals(p, 6);
    while (!s.empty() && s.back() == u'0') s.pop_back();
    if (!s.empty() && s.back() == u'.') s.pop_back();
    return s;
  }
  std::snprintf(buf, sizeof buf, "%.1E", p);  // "1.5E-12"
  std::string s = buf;
  // "1.5E-05" -> "1.5E-5"
  auto e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    // The %E format writes a sign before the exponent, so the digits start at the second
    // character.
    char sign = ex[0];
    std::string digits = ex.substr(1);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    s = mant + "E" + (sign == '-' ? "-" : "") + digits;
  }
  return std::u16string(s.begin(), s.end());
}

float FloatCorrectedIfBelowZero(bool negative, float value) {
  // Taking the absolute value first means that a value already below 0 is not turned positive.
  return negative ? -std::fabs(value) : value;
}

float SpecificMutualInformation(int32_t a, int32_t b, int32_t J, int32_t N) {
  // The pair functions take (a, b, J, N) but the shared switch takes the joint count first;
  // swapping them would compile without complaint.
  return Finite(Relationship(rs_MI, J, a, b, N, 1));
}
float MI3(int32_t a, int32_t b, int32_t J, int32_t N) {
  return Finite(Relationship(rs_MI3, J, a, b, N, 1));
}
float Log_Likelihood(int32_t a, int32_t b, int32_t J, int32_t N) {
  return Finite(Relationship(rs_LogLikelihood, J, a, b, N, 1));
}
float T_Score(int32_t a, int32_t b, int32_t J, int32_t N) {
  return Finite(Relationship(rs_T_Score, J, a, b, N, 1));
}
float Log_Ratio(int32_t a, int32_t b, int32_t J, int32_t N) {
  return Finite(Relationship(rs_Log_Ratio, J, a, b, N, 1));
}
float ConditionalProbability(int32_t x, int32_t J) {
  // x stands in for both frequencies, so the cap on J is x itself and the first row sums to x: x =
  // 8 with J = 2 gives 0.25, with J = 10 gives 1.
  return Finite(ProbabilityGivenFirst(CountedPairTable(J, x, x, std::max(x, 0))));
}
float DeltaP(int32_t J, int32_t a, int32_t b, int32_t N) {
  return Finite(Relationship(rs_DeltaPA, J, a, b, N, 1));
}

float DispersionValue(const std::vector<int32_t>& division_counts) {
  return Juilland(division_counts);
}
float DispersionValue(const std::vector<double>& division_counts) {
  return Juilland(division_counts);
}

float PositionsDispersion(const std::vector<int32_t>& positions, int64_t words_in_text,
                          int32_t divisions) {
  if (positions.empty() || words_in_text <= 0 || divisions <= 0) return 0.0f;
  auto division_of = [&](int32_t p) {
    // Multiplying in 64 bits before dividing keeps precision without overflow. In a text of 100
    // words with 8 divisions, position 50 falls in division 4, while position 100 gives 8 and is
    // pulled back to 7.
    const int64_t k = static_cast<int64_t>(std::max(p, 0)) * divisions / words_in_text;
    return std::clamp<int64_t>(k, 0, divisions - 1);
  };
  constexpr int32_t kDenseDivisions = 1 << 16;
  if (divisions <= kDenseDivisions) {
    std::vector<int32_t> counts(static_cast<size_t>(divisions), 0);
    for (int32_t p : positions) ++counts[static_cast<size_t>(division_of(p))];
    return Juilland(counts);
  }
  // Many more divisions than a plot has (a damaged or hostile stored value):
  // only the divisions holding positions are kept; the empty ones add their
  // share to the spread without being stored.
  std::vector<int64_t> ks;
  ks.reserve(positions.size());
  for (int32_t p : positions) ks.push_back(division_of(p));
  // Sorting brings equal divisions together, so each run's length below is that division's count.
  std::sort(ks.begin(), ks.end());
  const double n = static_cast<double>(divisions);
  const double mean = static_cast<double>(positions.size()) / n;
  double ss = 0;
  size_t used = 0;
  for (size_t i = 0; i < ks.size();) {
    size_t j = i;
    while (j < ks.size() && ks[j] == ks[i]) ++j;
    const double d = static_cast<double>(j - i) - mean;
    ss += d * d;
    ++used;
    i = j;
  }
  // Each empty division deviates by exactly the mean. With 4 divisions holding 0, 2, 0, 1 the mean
  // is 0.75, the runs give 1.5625 + 0.0625 and the two empty ones 1.125, the same 2.75 as a full
  // count.
  ss += (n - static_cast<double>(used)) * mean * mean;
  const double sd = std::sqrt(ss / n);
  // No guard is needed: positions is not empty, so the mean is above 0, and n is above 65536 in
  // this branch.
  const double d = 1.0 - (sd / mean) / std::sqrt(n - 1.0);
  return Finite(std::clamp(d, 0.0, 1.0));
}

std::vector<int64_t> ByteDivisions(int64_t total_bytes, int32_t divs) {
  std::vector<int64_t> out;
  if (divs <= 0) return out;
  out.reserve(static_cast<size_t>(divs));
  // The product with k + 1 can pass 64 bits. Multiplying before dividing also makes the last limit
  // equal the total: 10 bytes in 3 parts give 3, 6, 10.
  const __int128 total = total_bytes;
  for (int32_t k = 0; k < divs; ++k) out.push_back(static_cast<int64_t>(total * (k + 1) / divs));
  return out;
}

float AsPercentOrPPMOfTotal(float value, int32_t total, uint8_t number_display) {
  if (total <= 0) return 0.0f;
  // For 5 of 2000 the result is 2500 per million, 2.5 per thousand or 0.25 percent.
  double scale = number_display == nd_per_million    ? 1.0e6
                 : number_display == nd_per_thousand ? 1.0e3
                                                     : 100.0;
  return Finite(static_cast<double>(value) * scale / total);
}

TNumberDisplayAndSinglesRec IntegerAsPercent(bool plain, int32_t count, int32_t total,
                                             const std::u16string& label) {
  TNumberDisplayAndSinglesRec r;
  r.count = static_cast<float>(count);
  r.total = total;
  r.number_label = label;
  if (plain) {
    r.number_type = nd_plain;
    r.value = static_cast<float>(count);
  } else {
    r.number_type = nd_percent;
    r.value = AsPercentOrPPMOfTotal(static_cast<float>(count), total, nd_percent);
  }
  return r;
}

TText_stats_rec MergedTextStats(const TText_stats_rec& a, const TText_stats_rec& b) {
  double n1 = std::max(a.count, 0), n2 = std::max(b.count, 0);
  TText_stats_rec r;
  double n = n1 + n2;
  r.count = static_cast<int32_t>(std::min<double>(n, 2147483647.0));
  // With nothing counted on either side, mean and sd stay 0 and the divisions by n below are not
  // reached.
  if (n <= 0) return r;
  double m1 = a.mean, m2 = b.mean;
  double mean = (n1 * m1 + n2 * m2) / n;
  // (n - 1) * sd^2 recovers each side's sum of squares, and the last term adds the distance
  // between the means. Pooling 3, 5 (mean 4, sd^2 2) with a single 9 gives 2 + 2/3 * 25 = 18.67,
  // so the sd is sqrt(18.67 / 2), about 3.06.
  double ss = (n1 > 1 ? (n1 - 1) * double(a.sd) * a.sd : 0.0) +
              (n2 > 1 ? (n2 - 1) * double(b.sd) * b.sd : 0.0) + n1 * n2 / n * (m1 - m2) * (m1 - m2);
  r.mean = Finite(mean);
  r.sd = n >= 2 ? Finite(std::sqrt(std::max(ss, 0.0) / (n - 1))) : 0.0f;
  return r;
}

int64_t SingleArrayLengthForXInterRelationships(int32_t n) {
  if (n < 1) return 0;
  return static_cast<int64_t>(n) * (static_cast<int64_t>(n) + 1) / 2;
}

int64_t SingleArrayPosForXYValue(int32_t x, int32_t y, int32_t m) {
  if (x > y) std::swap(x, y);
  // After the exchange x is the smaller, so checking x against 0 and y against m covers both ends
  // for both values.
  if (x == y || x < 0 || y >= m) return -1;
  int64_t X = x, M = m;
  // X * M - X * (X + 1) / 2 is the number of pairs in the rows before X. For m = 4, (1, 2) gives 4
  // - 1 + 0 = 3, just after the three pairs of row 0, and (2, 3) gives 5, the last place.
  return X * M - X * (X + 1) / 2 + (y - X - 1);
}

TShuffledNumbers::TShuffledNumbers(int32_t n) {
  std::random_device rd;
  std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
  Fill(n, rng);
}

// The order for a seed holds within one standard library; std::shuffle may draw differently in
// another.
TShuffledNumbers::TShuffledNumbers(int32_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Fill(n, rng);
}

void TShuffledNumbers::Fill(int32_t n, std::mt19937_64& rng) {
  // Leaves the list empty, so Count() is 0 and GetANumber gives -1 for any index; a negative n
  // must not reach the cast to size_t.
  if (n <= 0) return;
  numbers_.resize(static_cast<size_t>(n));
  std::iota(numbers_.begin(), numbers_.end(), 0);
  std::shuffle(numbers_.begin(), numbers_.end(), rng);
}

int32_t TShuffledNumbers::GetANumber(int32_t i) const {
  return (i >= 0 && i < Count()) ? numbers_[static_cast<size_t>(i)] : -1;
}

}  // namespace qs
