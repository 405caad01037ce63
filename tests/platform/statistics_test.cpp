#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/vx_statistics.h"

namespace vx {
namespace {

struct Checked {
  int stat;
  double expected;
};

// Agreement to 5 significant digits; the checked values are given to 6 decimals, so a half
// unit of the sixth decimal is allowed as well.
void ExpectFiveDigits(double got, double want, const char* what) {
  double tol = std::max(std::fabs(want) * 5e-5, 5e-7);
  EXPECT_NEAR(got, want, tol) << what;
}

TEST(RelationshipComputation, CheckedValuesSmallTable) {
  // O11 = 10, f1 = 20, f2 = 20, N = 60, span pair giving k = 1.
  const Checked cases[] = {{rsDice, 0.5},      {rsMI, 0.584963}, {rsMI3, 7.228819}, {rsZ, 1.290994},
                           {rsLogL, 3.669001}, {rsT, 1.054093},  {rsLogRatio, 1.0}, {rsDeltaPA, 0.25}};
  for (const auto& c : cases)
    ExpectFiveDigits(RelationshipComputation(c.stat, 10, 20, 20, 60, {0, 1}), c.expected, RelationshipAsString(c.stat));
  // The window factor is left + right, at least 1: (0, 0) gives 1 as (0, 1) does, and the
  // relationships list's (span, span) twice the span (here R1 = min(20 * 2, 60) = 40).
  ExpectFiveDigits(RelationshipComputation(rsMI, 10, 20, 20, 60, {0, 0}), 0.584963, "k floor");
  ExpectFiveDigits(RelationshipComputation(rsMI, 10, 20, 20, 60, {1, 1}), std::log2(10.0 / (40.0 * 20 / 60)), "k 2");
}

TEST(RelationshipComputation, CheckedValuesLargeTable) {
  // O11 = 30, f1 = 1000, f2 = 500, N = 1000000, k = 5.
  const Checked cases[] = {{rsDice, 0.010909},  {rsMI, 3.584963},      {rsMI3, 13.398744},     {rsZ, 17.392527},
                           {rsLogL, 95.795673}, {rsT, 5.020790},       {rsLogRatio, 3.666998}, {rsCondProbA, 0.006},
                           {rsCondProbB, 0.06}, {rsDeltaPA, 0.005528}, {rsDeltaPB, 0.055028}};
  for (const auto& c : cases)
    ExpectFiveDigits(RelationshipComputation(c.stat, 30, 1000, 500, 1000000, {0, 5}), c.expected,
                     RelationshipAsString(c.stat));
}

TEST(RelationshipComputation, NegativeAssociationAndZeroCells) {
  // O11 well below its expectation: LogL is negative, as are MI, Z and T.
  EXPECT_LT(RelationshipComputation(rsLogL, 1, 100, 100, 1000, {0, 1}), 0);
  EXPECT_LT(RelationshipComputation(rsMI, 1, 100, 100, 1000, {0, 1}), 0);
  // O21 = 0 (every occurrence of the collocate is joint): LogRatio takes 0.5 for the cell.
  float lr = RelationshipComputation(rsLogRatio, 20, 20, 20, 60, {0, 1});
  EXPECT_NEAR(lr, std::log2((20.0 / 20) / (0.5 / 40)), 1e-4);
  EXPECT_TRUE(std::isfinite(RelationshipComputation(rsLogL, 20, 20, 20, 60, {0, 1})));
}

// Tables no corpus could give (a cell below 0, a margin of 0 or above N) still score: each
// statistic takes the cells its formula uses, a cell below 0 counts as 0, a margin is at most
// N, and a quotient with a divisor of 0 (or a logarithm of 0) is left out. Every value is
// finite.
TEST(RelationshipComputation, TablesWithNegativeCellsAndZeroMargins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();  // "any finite value"
  struct Case {
    const char* what;
    std::int64_t o11, f1, f2, n;
    Tdouble_smallint_type span;
    double dice, mi, z, t, cpa, cpb, dpa, dpb;
  } cases[] = {
      // Joint 3 in a word's groups, the word met once (O21 = 1 - 3 counts as 0): R1 = 15,
      // C1 = 1, E11 = 0.75.
      {"joint above the collocate",
       3,
       3,
       1,
       20,
       {0, 5},
       6.0 / 16,
       2.0,
       2.25 / std::sqrt(0.75),
       2.25 / std::sqrt(3.0),
       0.2,
       3.0,
       0.2,
       3.0 - 12.0 / 19},
      // Five times the groups exceed the tokens: R1 = N, R2 = 0 (its quotients left out).
      {"window above the tokens",
       4,
       30,
       8,
       100,
       {0, 5},
       8.0 / 108,
       std::log2(0.5),
       -4.0 / std::sqrt(8.0),
       -2.0,
       0.04,
       0.5,
       0.04,
       0.5 - 96.0 / 92},
      // A collocate that is every token: C1 = N, C2 = 0 (E11 = 20).
      {"collocate fills the corpus",
       10,
       20,
       60,
       60,
       {0, 1},
       20.0 / 80,
       -1.0,
       -10 / std::sqrt(20.0),
       -10 / std::sqrt(10.0),
       0.5,
       10.0 / 60,
       0.5 - 50.0 / 40,
       10.0 / 60},
      // A collocate above the tokens is cut to N.
      {"collocate above the tokens",
       10,
       20,
       90,
       60,
       {0, 1},
       20.0 / 80,
       -1.0,
       -10 / std::sqrt(20.0),
       -10 / std::sqrt(10.0),
       0.5,
       10.0 / 60,
       0.5 - 50.0 / 40,
       10.0 / 60},
      {"no joint occurrence", 0, 20, 20, 60, {0, 1}, 0, 0, -20.0 / 3 / std::sqrt(20.0 / 3), 0, 0, 0, -0.5, -0.5},
      {"no base frequency", 10, 0, 20, 60, {0, 1}, 1.0, 0, 0, 10 / std::sqrt(10.0), 0, 0.5, -1.0 / 6, 0.5},
      {"no tokens", 10, 20, 20, 0, {0, 1}, 0, 0, 0, 10 / std::sqrt(10.0), 0, 0, 0, 0},
      {"negative counts are 0", -4, -1, 20, 60, {0, 1}, 0, 0, 0, 0, 0, 0, -1.0 / 3, 0},
      {"ordinary table", 10, 20, 20, 60, {0, 1}, 0.5, 0.584963, 1.290994, 1.054093, 0.5, 0.5, 0.25, 0.25},
      {"large counts", 2000000000, 2000000000, 2000000000, 2000000000, {8, 8}, 1.0, 0, 0, 0, 1, 1, 1, 1},
      {"span ends that cancel", 1, 1, 1, 1, {-8, 8}, nan, nan, nan, nan, nan, nan, nan, nan},
  };
  for (const auto& c : cases) {
    float v[kRelationshipStatCount];
    for (int s = 0; s < kRelationshipStatCount; ++s) {
      v[s] = RelationshipComputation(s, c.o11, c.f1, c.f2, c.n, c.span);
      EXPECT_TRUE(std::isfinite(v[s])) << c.what << " " << RelationshipAsString(s);
    }
    const std::pair<int, double> want[] = {{rsDice, c.dice},   {rsMI, c.mi},         {rsZ, c.z},
                                           {rsT, c.t},         {rsCondProbA, c.cpa}, {rsCondProbB, c.cpb},
                                           {rsDeltaPA, c.dpa}, {rsDeltaPB, c.dpb}};
    for (const auto& [s, w] : want)
      if (!std::isnan(w)) ExpectFiveDigits(v[s], w, (std::string(c.what) + " " + RelationshipAsString(s)).c_str());
  }
  EXPECT_EQ(RelationshipComputation(11, 10, 20, 20, 60, {0, 1}), 0.0f);
  EXPECT_EQ(RelationshipComputation(-1, 10, 20, 20, 60, {0, 1}), 0.0f);
}

class ThresholdTest : public ::testing::Test {
 protected:
  std::array<std::uint8_t, 256> checks{};
  std::array<float, 11> scores{};
  void Enable(int s, float threshold, TRelationCheckRule rule) {
    TRelationCheckParts e;
    e.enabled = true;
    e.rule = rule;
    e.threshold = threshold;
    SetRelationCheckEntry(checks.data(), s, e);
  }
  bool Passes() { return PassesRelationshipThresholdTests(checks.data(), scores.data()); }
};

TEST_F(ThresholdTest, EntryBytesSitWhereTheRecordSaysAndRoundTrip) {
  Enable(rsZ, 2.5f, rcrSufficient);
  const std::uint8_t* p = checks.data() + 4 + 8 * rsZ;
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 0);
  float t;
  std::memcpy(&t, p + 4, 4);
  EXPECT_EQ(t, 2.5f);
  TRelationCheckParts e = GetRelationCheckEntry(checks.data(), rsZ);
  EXPECT_TRUE(e.enabled);
  EXPECT_EQ(e.rule, rcrSufficient);
  EXPECT_EQ(e.threshold, 2.5f);
  // Nothing outside the entry was touched.
  int touched = 0;
  for (int i = 0; i < 256; ++i) touched += checks[std::size_t(i)] != 0;
  EXPECT_LE(touched, 6);
  EXPECT_TRUE(AnyRelationCheckEnabled(checks.data()));
}

TEST_F(ThresholdTest, AllRuleEveryEnabledMustReach) {
  EXPECT_TRUE(Passes());  // nothing enabled
  Enable(rsMI, 3.0f, rcrRequired);
  Enable(rsT, 2.0f, rcrRequired);
  scores[rsMI] = 3.0f;  // exactly at the threshold passes
  scores[rsT] = 2.5f;
  scores[rsDice] = -100;  // not enabled: ignored
  EXPECT_TRUE(Passes());
  scores[rsT] = 1.99f;
  EXPECT_FALSE(Passes());
  scores[rsT] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(Passes());
}

TEST_F(ThresholdTest, AnyRuleOneSufficientIsEnough) {
  Enable(rsMI, 3.0f, rcrSufficient);
  Enable(rsLogL, 10.0f, rcrSufficient);
  scores[rsMI] = 1;
  scores[rsLogL] = 1;
  EXPECT_FALSE(Passes());
  scores[rsLogL] = 10.0f;  // at the threshold
  EXPECT_TRUE(Passes());
  scores[rsMI] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(Passes());
  // Mixed: a required statistic that fails sinks the word even when a sufficient one passes.
  Enable(rsDice, 0.5f, rcrRequired);
  scores[rsDice] = 0.1f;
  EXPECT_FALSE(Passes());
  scores[rsDice] = 0.6f;
  EXPECT_TRUE(Passes());
}

TEST(Coefficients, SetsOfWordLists) {
  using V = std::vector<std::uint32_t>;
  struct Case {
    V a, b;
    double overlap, dice;
  } cases[] = {
      {{1, 2}, {1, 2, 3}, 1.0, 0.8}, {{1, 2, 3, 4}, {1, 2, 3, 5, 6}, 0.75, 6.0 / 9},
      {{1, 2}, {3, 4}, 0, 0},        {{}, {1}, 0, 0},
      {{1, 1, 2}, {1, 2}, 1.0, 1.0},  // a repeated value counts once
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Overlap_Coefficient(c.a, c.b), c.overlap);
    EXPECT_DOUBLE_EQ(Dice_Coefficient(c.a, c.b), c.dice);
    EXPECT_DOUBLE_EQ(Overlap_Coefficient(c.b, c.a), c.overlap);
  }
  EXPECT_DOUBLE_EQ(Dice_Coefficient(2, 3, 5), 0.5);
  EXPECT_DOUBLE_EQ(Dice_Coefficient(0, 0, 0), 0.0);
}

}  // namespace
}  // namespace vx
