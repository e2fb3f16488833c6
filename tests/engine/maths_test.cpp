// The statistics routines against textbook values computed independently here.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/MathsRoutines.h"

namespace {

using namespace qs;

// Dunning's G2 of a 2x2 table, written out from the observed table.
double G2(double o11, double o12, double o21, double o22) {
  // The row and column sums give the expected cells: a cell's expected count is its row sum times
  // its column sum over n.
  double n = o11 + o12 + o21 + o22;
  double r1 = o11 + o12, r2 = o21 + o22, c1 = o11 + o21, c2 = o12 + o22;
  // An empty cell adds 0, the limit of o * log(o / e) as o falls to 0. Without the test, 0 *
  // log(0) would be NaN and spoil the whole sum.
  auto t = [](double o, double e) { return o > 0 ? o * std::log(o / e) : 0.0; };
  return 2 * (t(o11, r1 * c1 / n) + t(o12, r1 * c2 / n) + t(o21, r2 * c1 / n) +
              t(o22, r2 * c2 / n));
}

// Dice here is twice the joint count over the sum of the two frequencies: 2 * 2 / (3 + 5) = 0.5,
// and 0 when both are 0. The array length for n is n * (n + 1) / 2, so 4 gives 10.
TEST(Maths, DiceAndPairArrays) {
  EXPECT_FLOAT_EQ(Dice_Coefficient(2, 3, 5), 0.5f);
  EXPECT_EQ(Dice_Coefficient(0, 0, 0), 0.0f);
  EXPECT_EQ(SingleArrayLengthForXInterRelationships(4), 10);
  EXPECT_EQ(SingleArrayLengthForXInterRelationships(0), 0);

  const int m = 50;
  // Pairs of 50 items without self-pairs number 50 * 49 / 2 = 1225, which is the length for 49,
  // hence m - 1.
  const int64_t len = SingleArrayLengthForXInterRelationships(m - 1);
  std::set<int64_t> seen;
  for (int x = 0; x < m; ++x)
    for (int y = x + 1; y < m; ++y) {
      int64_t p = SingleArrayPosForXYValue(x, y, m);
      ASSERT_GE(p, 0);
      ASSERT_LT(p, len);
      // A failed insert means two pairs share a slot. With the bounds above and the size check
      // after the loops, this proves that the pairs fill the array with no gap and no collision.
      ASSERT_TRUE(seen.insert(p).second) << x << "," << y;
      // The order of the two items must not matter, since the loops store each pair once with x
      // below y.
      ASSERT_EQ(SingleArrayPosForXYValue(y, x, m), p);
    }
  EXPECT_EQ(static_cast<int64_t>(seen.size()), len);
  // An item paired with itself, or an index outside 0 to m - 1, has no slot and gives -1, which
  // callers must test before using it as an index.
  EXPECT_EQ(SingleArrayPosForXYValue(3, 3, m), -1);
  EXPECT_EQ(SingleArrayPosForXYValue(0, 50, m), -1);
  EXPECT_EQ(SingleArrayPosForXYValue(-1, 2, m), -1);
}

TEST(Maths, RelationshipTextbookValues) {
  const int J = 10, f1 = 100, f2 = 50, N = 100000;
  const Tdouble_smallint_type s1{1, 0};
  // The joint count expected if the words were independent, here 0.05. MI is then log2(10 / 0.05)
  // = log2(200), and the T score is (10 - 0.05) / sqrt(10) = 3.1465.
  const double E = 100.0 * 50 / 100000;
  EXPECT_NEAR(RelationshipComputation(rs_MI, J, f1, f2, N, s1), std::log2(200.0), 1e-4);
  EXPECT_NEAR(RelationshipComputation(rs_MI, J, f1, f2, N, s1), 7.6439, 1e-4);
  EXPECT_NEAR(RelationshipComputation(rs_T_Score, J, f1, f2, N, s1), 3.1465, 1e-4);
  EXPECT_NEAR(RelationshipComputation(rs_MI3, J, f1, f2, N, s1), std::log2(1000 / E), 1e-3);
  EXPECT_NEAR(RelationshipComputation(rs_Z, J, f1, f2, N, s1), (J - E) / std::sqrt(E), 1e-3);
  // The table is 10, 90, 40, 99860. J is added back in the last cell because taking off both f1
  // and f2 removes the joint occurrences twice.
  const double g2 = G2(J, f1 - J, f2 - J, N - f1 - f2 + J);
  // The tolerance is a share of g2 because the result is a float, whose absolute error grows with
  // its size.
  EXPECT_NEAR(RelationshipComputation(rs_LogLikelihood, J, f1, f2, N, s1), g2, 1e-3 * g2);
  EXPECT_NEAR(RelationshipComputation(rs_Dice, J, f1, f2, N, s1), 20.0 / 150, 1e-6);
  EXPECT_NEAR(RelationshipComputation(rs_Log_Ratio, J, f1, f2, N, s1),
              std::log2((10.0 / 100) / (40.0 / 99900)), 1e-4);
  // A divides the joint count by f1 and B by f2. The Delta P values then subtract the rate at
  // which the other word occurs outside that frequency, such as (50 - 10) / (100000 - 100) for A.
  EXPECT_NEAR(RelationshipComputation(rs_ConditionalProbabilityA, J, f1, f2, N, s1), 0.1, 1e-6);
  EXPECT_NEAR(RelationshipComputation(rs_ConditionalProbabilityB, J, f1, f2, N, s1), 0.2, 1e-6);
  EXPECT_NEAR(RelationshipComputation(rs_DeltaPA, J, f1, f2, N, s1), 0.1 - 40.0 / 99900, 1e-6);
  EXPECT_NEAR(RelationshipComputation(rs_DeltaPB, J, f1, f2, N, s1), 0.2 - 90.0 / 99950, 1e-6);
  // A span of 0 counts as 1; a span of 5 + 5 multiplies the expected value by 10.
  EXPECT_FLOAT_EQ(RelationshipComputation(rs_MI, J, f1, f2, N, {0, 0}),
                  RelationshipComputation(rs_MI, J, f1, f2, N, s1));
  // The span of 10 raises the expected count from 0.05 to 0.5, so the ratio falls from 200 to 20.
  EXPECT_NEAR(RelationshipComputation(rs_MI, J, f1, f2, N, {5, 5}), std::log2(20.0), 1e-4);
  EXPECT_EQ(RelationshipAsString(rs_LogLikelihood), u"log-likelihood");
  // A number with no statistic behind it gives empty text, and the same 11 computes to 0 in the
  // zero-count test below.
  EXPECT_EQ(RelationshipAsString(11), u"");
}

// Conditional probability and Delta P over the pair's 2x2 table, worked by
// hand. A joint count within a span may exceed a frequency (a word counted in
// the spans of several nearby occurrences of the other); the joint cell is
// then capped at both frequencies, so no cell goes negative.
TEST(Maths, ProbabilitiesStayInTheirRanges) {
  // The inputs come first, then the four expected results: conditional probability A and B, then
  // Delta P A and B. They are kept as doubles so that the float results are compared with more
  // exact figures.
  struct Case {
    int J, f1, f2, N;
    double cpa, cpb, dpa, dpb;
  };
  const Case cases[] = {
      // (10, 90, 40, 99860): 10/100, 10/50, 10/100 - 40/99900, 10/50 - 90/99950
      {10, 100, 50, 100000, 0.1, 0.2, 0.1 - 40.0 / 99900, 0.2 - 90.0 / 99950},
      // J 22 > f1 10: table (10, 0, 40, 50): 1, 0.2, 1 - 40/90, 0.2 - 0
      {22, 10, 50, 100, 1.0, 0.2, 1.0 - 40.0 / 90, 0.2},
      // J 7 > f2 5 (and f1 3): table (3, 0, 2, 95): 1, 0.6, 1 - 2/97, 0.6
      {7, 3, 5, 100, 1.0, 0.6, 1.0 - 2.0 / 97, 0.6},
      // Both words only ever together: table (4, 0, 0, 6): 1, 1, 1, 1
      {9, 4, 4, 10, 1.0, 1.0, 1.0, 1.0},
      // N smaller than the table needs: table (2, 3, 5, 0): 0.4, 2/7, 0.4 - 1, 2/7 - 1
      {2, 5, 7, 9, 0.4, 2.0 / 7, 0.4 - 1.0, 2.0 / 7 - 1.0},
      // Never together: table (0, 8, 6, 86): 0, 0, -6/92, -8/94
      {0, 8, 6, 100, 0.0, 0.0, -6.0 / 92, -8.0 / 94},
      // A negative joint count counts 0.
      {-3, 8, 6, 100, 0.0, 0.0, -6.0 / 92, -8.0 / 94},
  };
  // Both spans are held to the same expected values: unlike MI, these four measures must not
  // change with the span.
  for (const Case& c : cases)
    for (Tdouble_smallint_type span : {Tdouble_smallint_type{1, 0}, Tdouble_smallint_type{5, 5}}) {
      SCOPED_TRACE(::testing::Message() << c.J << "," << c.f1 << "," << c.f2 << "," << c.N << " span "
                                        << span.left + span.right);
      const float cpa = RelationshipComputation(rs_ConditionalProbabilityA, c.J, c.f1, c.f2, c.N, span);
      const float cpb = RelationshipComputation(rs_ConditionalProbabilityB, c.J, c.f1, c.f2, c.N, span);
      const float dpa = RelationshipComputation(rs_DeltaPA, c.J, c.f1, c.f2, c.N, span);
      const float dpb = RelationshipComputation(rs_DeltaPB, c.J, c.f1, c.f2, c.N, span);
      EXPECT_NEAR(cpa, c.cpa, 1e-6);
      EXPECT_NEAR(cpb, c.cpb, 1e-6);
      EXPECT_NEAR(dpa, c.dpa, 1e-6);
      EXPECT_NEAR(dpb, c.dpb, 1e-6);
      // The range checks have no tolerance, so a result that rounds to just above 1 fails here
      // even though it passes the comparison above.
      for (float p : {cpa, cpb}) EXPECT_TRUE(p >= 0.0f && p <= 1.0f) << p;
      for (float d : {dpa, dpb}) EXPECT_TRUE(d >= -1.0f && d <= 1.0f) << d;
    }
  // The database's forms take the same table.
  EXPECT_EQ(ConditionalProbability(4, 9), 1.0f);
  EXPECT_EQ(ConditionalProbability(4, -1), 0.0f);
  // The joint count comes first here, then the two frequencies and the total. This is the J 22 row
  // of the table, with the joint cell capped at 10.
  EXPECT_FLOAT_EQ(DeltaP(22, 10, 50, 100), static_cast<float>(1.0 - 40.0 / 90));
}

// Zero frequencies, a zero total, a joint count above both frequencies and a negative one would
// each lead some formula to a division by zero or the log of a non-positive number. Each statistic
// must still return a finite value.
TEST(Maths, ZeroCountsGiveFiniteNumbers) {
  const int cases[][4] = {{0, 0, 0, 0}, {0, 5, 5, 100}, {5, 0, 0, 0}, {3, 3, 3, 3},
                          {5, 5, 5, 0}, {10, 2, 3, 100}, {-1, 4, 4, 10}};
  for (auto& c : cases)
    for (int stat = 0; stat <= 11; ++stat) {
      float v = RelationshipComputation(static_cast<uint8_t>(stat), c[0], c[1], c[2], c[3], {1, 1});
      EXPECT_TRUE(std::isfinite(v)) << stat << " " << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
    }
  // No joint occurrences give 0 rather than log2(0), which is minus infinity.
  EXPECT_EQ(RelationshipComputation(rs_MI, 0, 5, 5, 100, {1, 0}), 0.0f);
  EXPECT_EQ(RelationshipComputation(11, 5, 5, 5, 100, {1, 0}), 0.0f);
  EXPECT_TRUE(std::isfinite(Log_Ratio(0, 0, 0, 0)));
  EXPECT_EQ(ConditionalProbability(0, 4), 0.0f);
  EXPECT_TRUE(std::isfinite(DeltaP(3, 3, 3, 3)));
}

// The argument orders differ: most of these direct functions take both frequencies, then the joint
// count and the total, while RelationshipComputation takes the joint count first. All arguments
// are integers, so a mix-up would compile silently.
TEST(Maths, DatabaseAssociationsUseTheSameDefinitions) {
  const Tdouble_smallint_type one{1, 0};
  EXPECT_FLOAT_EQ(SpecificMutualInformation(20, 30, 8, 500),
                  RelationshipComputation(rs_MI, 8, 20, 30, 500, one));
  EXPECT_FLOAT_EQ(MI3(20, 30, 8, 500), RelationshipComputation(rs_MI3, 8, 20, 30, 500, one));
  EXPECT_FLOAT_EQ(Log_Likelihood(20, 30, 8, 500),
                  RelationshipComputation(rs_LogLikelihood, 8, 20, 30, 500, one));
  EXPECT_FLOAT_EQ(T_Score(20, 30, 8, 500), RelationshipComputation(rs_T_Score, 8, 20, 30, 500, one));
  EXPECT_FLOAT_EQ(Log_Ratio(20, 30, 8, 500),
                  RelationshipComputation(rs_Log_Ratio, 8, 20, 30, 500, one));
  EXPECT_FLOAT_EQ(ConditionalProbability(20, 8), 0.4f);
  // Passing the frequencies in the other order turns the A form into the B form: 8 / 30 - 12 /
  // 470.
  EXPECT_FLOAT_EQ(DeltaP(8, 30, 20, 500), RelationshipComputation(rs_DeltaPB, 8, 20, 30, 500, one));
}

TEST(Maths, KeynessBothSides) {
  const double a = 100, c = 10000, b = 50, d = 100000;
  // Expected counts if both texts used the word at the same rate: 150 occurrences shared out by
  // size, about 13.6 and 136.4.
  const double e1 = c * (a + b) / (c + d), e2 = d * (a + b) / (c + d);
  const double g2 = 2 * (a * std::log(a / e1) + b * std::log(b / e2));
  TKWStats k = KWStatsCalculated({100, 50}, {10000, 100000});
  EXPECT_FALSE(k.negative);
  EXPECT_GT(k.keyness, 0);
  EXPECT_NEAR(k.keyness, g2, 1e-4 * g2);
  // BIC is the keyness less the natural log of the combined size, about 298.2 - 11.6 here.
  EXPECT_NEAR(k.BIC, g2 - std::log(c + d), 1e-3 * g2);
  EXPECT_NEAR(k.log_ratio, std::log2((a / c) / (b / d)), 1e-5);
  EXPECT_EQ(k.frequency, 100);
  EXPECT_EQ(k.reference_frequency, 50);

  Ttwo_KWlongints f{100, 50}, t{10000, 100000};
  // Swapping both pairs in place exchanges text and reference. The word is now relatively rarer in
  // the text, so keyness keeps its size but turns negative.
  SwapAround(f);
  SwapAround(t);
  TKWStats r = KWStatsCalculated(f, t);
  EXPECT_TRUE(r.negative);
  EXPECT_LT(r.keyness, 0);
  EXPECT_NEAR(r.keyness, -k.keyness, 1e-3);
  // The p value depends on the size of keyness only, so the sign that marks the direction must not
  // alter it.
  EXPECT_DOUBLE_EQ(KeynessPValue(r.keyness), KeynessPValue(k.keyness));
  EXPECT_NEAR(KeynessPValue(k.keyness), std::erfc(std::sqrt(g2 / 2)), 1e-12);
  EXPECT_NEAR(KeynessPValue(3.841f), 0.05, 1e-4);  // the 5 % point of chi-square, 1 df
  EXPECT_EQ(KeynessPValue(0), 1.0);
  EXPECT_FLOAT_EQ(FloatCorrectedIfBelowZero(true, 2.5f), -2.5f);
  // The flag sets the sign rather than flipping it, so a value that is already negative stays as
  // it is.
  EXPECT_FLOAT_EQ(FloatCorrectedIfBelowZero(true, -2.5f), -2.5f);
  EXPECT_FLOAT_EQ(FloatCorrectedIfBelowZero(false, 2.5f), 2.5f);
}

TEST(Maths, KeynessZeroCases) {
  // Absent from the reference: log ratio takes 0.5 for b.
  TKWStats k = KWStatsCalculated({10, 0}, {1000, 1000});
  EXPECT_FALSE(k.negative);
  EXPECT_NEAR(k.log_ratio, std::log2(10.0 / 0.5), 1e-5);
  EXPECT_TRUE(std::isfinite(k.keyness));
  // With no words at all the figures are plain zeros, not NaN from 0 / 0.
  TKWStats z = KWStatsCalculated({0, 0}, {0, 0});
  EXPECT_EQ(z.keyness, 0);
  EXPECT_EQ(z.BIC, 0);
  EXPECT_EQ(z.log_ratio, 0);
  // A word found only in the reference counts as negative, and its zero frequency must not break
  // the logarithm.
  TKWStats q = KWStatsCalculated({0, 7}, {100, 100});
  EXPECT_TRUE(q.negative);
  EXPECT_LT(q.keyness, 0);
}

TEST(Maths, PValueText) {
  EXPECT_EQ(PValueStr(0.05), u"0.05");
  EXPECT_EQ(PValueStr(0.0001), u"0.0001");
  // Very small values switch to E notation with a capital E, while 0.0001 is still written out in
  // full.
  EXPECT_EQ(PValueStr(1.5e-12), u"1.5E-12");
  EXPECT_EQ(PValueStr(0), u"0");
}

TEST(Maths, Dispersion) {
  EXPECT_FLOAT_EQ(DispersionValue(std::vector<int32_t>{5, 5, 5, 5}), 1.0f);
  // All occurrences in one of n divisions is the worst case: mean 2, population sd sqrt(12), so sd
  // / mean is sqrt(3), which equals sqrt(n - 1), and D is 0.
  EXPECT_FLOAT_EQ(DispersionValue(std::vector<int32_t>{8, 0, 0, 0}), 0.0f);
  EXPECT_FLOAT_EQ(DispersionValue(std::vector<int32_t>{0, 0, 0}), 0.0f);
  // With one division sqrt(n - 1) is 0, so the formula cannot be applied; a word that is present
  // counts as evenly spread.
  EXPECT_FLOAT_EQ(DispersionValue(std::vector<int32_t>{7}), 1.0f);
  EXPECT_FLOAT_EQ(DispersionValue(std::vector<int32_t>{}), 0.0f);
  // counts 2,4: mean 3, population sd 1, D = 1 - (1/3)/1
  EXPECT_NEAR(DispersionValue(std::vector<int32_t>{2, 4}), 2.0 / 3, 1e-6);
  EXPECT_NEAR(DispersionValue(std::vector<double>{2.0, 4.0}), 2.0 / 3, 1e-6);
  // positions 0..9 of 10 words in 2 divisions: 5 and 5
  std::vector<int32_t> pos = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_FLOAT_EQ(PositionsDispersion(pos, 10, 2), 1.0f);
  // Both positions fall in the first half, giving counts 2 and 0 and so the lowest value.
  EXPECT_FLOAT_EQ(PositionsDispersion({0, 1}, 10, 2), 0.0f);
  EXPECT_FLOAT_EQ(PositionsDispersion({}, 10, 2), 0.0f);
}

TEST(Maths, SharesOfTotals) {
  // The same share, 0.05, is scaled by 100, 1000 or a million. A zero total gives 0 instead of a
  // division by zero.
  EXPECT_FLOAT_EQ(AsPercentOrPPMOfTotal(10, 200, nd_percent), 5.0f);
  EXPECT_FLOAT_EQ(AsPercentOrPPMOfTotal(10, 200, nd_per_thousand), 50.0f);
  EXPECT_FLOAT_EQ(AsPercentOrPPMOfTotal(10, 200, nd_per_million), 50000.0f);
  EXPECT_FLOAT_EQ(AsPercentOrPPMOfTotal(10, 0, nd_percent), 0.0f);
  // Large counts do not overflow: 2e9 of 2.1e9 per million.
  EXPECT_NEAR(AsPercentOrPPMOfTotal(2.0e9f, 2100000000, nd_per_million), 952381.0, 1.0);
  auto p = IntegerAsPercent(false, 30, 120, u"tokens");
  EXPECT_FLOAT_EQ(p.value, 25.0f);
  EXPECT_EQ(p.number_type, nd_percent);
  EXPECT_EQ(p.total, 120);
  EXPECT_EQ(p.number_label, u"tokens");
  // With true the number itself is passed through and marked nd_plain; with false it becomes a
  // percentage of the total.
  auto q = IntegerAsPercent(true, 30, 120, u"tokens");
  EXPECT_FLOAT_EQ(q.value, 30.0f);
  EXPECT_EQ(q.number_type, nd_plain);
  EXPECT_FLOAT_EQ(IntegerAsPercent(false, 3, 0, u"").value, 0.0f);
}

TEST(Maths, MergedTextStatsPoolsSamples) {
  // Samples {1,2,3} and {4,5}: pooled {1..5}, mean 3, sample sd sqrt(2.5).
  TText_stats_rec a{3, 2.0f, 1.0f}, b{2, 4.5f, static_cast<float>(std::sqrt(0.5))};
  // The sd values use n - 1, so the squared deviations are 2 * 1 and 1 * 0.5 within the samples,
  // plus 3 * 1 + 2 * 2.25 between their means. That makes 10, and 10 / 4 = 2.5.
  TText_stats_rec m = MergedTextStats(a, b);
  EXPECT_EQ(m.count, 5);
  EXPECT_FLOAT_EQ(m.mean, 3.0f);
  EXPECT_NEAR(m.sd, std::sqrt(2.5), 1e-5);
  // One value in all leaves n - 1 at 0, so the sd must be given as 0 rather than divided out.
  TText_stats_rec one = MergedTextStats({1, 7.0f, 0}, {0, 0, 0});
  EXPECT_EQ(one.count, 1);
  EXPECT_FLOAT_EQ(one.mean, 7.0f);
  EXPECT_EQ(one.sd, 0.0f);
  TText_stats_rec none = MergedTextStats({}, {});
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.mean, 0.0f);
}

TEST(Maths, ShuffledNumbersArePermutations) {
  TShuffledNumbers s(1000);
  ASSERT_EQ(s.Count(), 1000);
  std::vector<bool> seen(1000, false);
  for (int i = 0; i < 1000; ++i) {
    int v = s.GetANumber(i);
    // The bounds are asserted before v is used as an index into seen. A thousand distinct values
    // from 0 to 999 then make a permutation.
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 1000);
    ASSERT_FALSE(seen[v]);
    seen[v] = true;
  }
  EXPECT_EQ(s.GetANumber(1000), -1);
  EXPECT_EQ(s.GetANumber(-1), -1);
  // The same seed must give the same order, so a shuffle can be repeated.
  TShuffledNumbers a(50, 7), b(50, 7);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(a.GetANumber(i), b.GetANumber(i));
  EXPECT_EQ(TShuffledNumbers(0).Count(), 0);
  EXPECT_EQ(TShuffledNumbers(-3).Count(), 0);
}

// Divisions far beyond a plot's (a stored value read back) keep only the
// divisions that hold positions, with the same figure as counting them all.
TEST(Maths, PositionsDispersionOverVeryManyDivisions) {
  const std::vector<int32_t> pos{0, 5, 5, 999, 400000, 799999};
  const int32_t divisions = 100000;
  std::vector<int32_t> counts(divisions, 0);
  // The product is formed in 64 bits because 799999 * 100000 does not fit in 32. Positions 0, 5
  // and 5 share division 0, and the others fall in 124, 50000 and 99999.
  for (int32_t p : pos) ++counts[static_cast<size_t>(int64_t{p} * divisions / 800000)];
  EXPECT_NEAR(PositionsDispersion(pos, 800000, divisions), DispersionValue(counts), 1e-6);
  // Counting every division here would need about 8 GB of counters, so only the range of the
  // result is checked.
  const float huge = PositionsDispersion(pos, 800000, 2147483647);
  EXPECT_GE(huge, 0.0f);
  EXPECT_LE(huge, 1.0f);
}

}  // namespace
