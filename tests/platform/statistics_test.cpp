#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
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
  const Checked cases[] = {{rsDice, 0.5},     {rsMI, 0.584963}, {rsMI3, 7.228819},    {rsZ, 1.290994},
                           {rsLogL, 3.669001}, {rsT, 1.054093},  {rsLogRatio, 1.0}, {rsDeltaPA, 0.25}};
  for (const auto& c : cases)
    ExpectFiveDigits(RelationshipComputation(c.stat, 10, 20, 20, 60, {0, 1}), c.expected,
                     RelationshipAsString(c.stat));
  // A span pair with equal ends also gives k = 1.
  ExpectFiveDigits(RelationshipComputation(rsMI, 10, 20, 20, 60, {5, 5}), 0.584963, "k floor");
}

TEST(RelationshipComputation, CheckedValuesLargeTable) {
  // O11 = 30, f1 = 1000, f2 = 500, N = 1000000, k = 5.
  const Checked cases[] = {{rsDice, 0.010909},    {rsMI, 3.584963},       {rsMI3, 13.398744},
                           {rsZ, 17.392527},      {rsLogL, 95.795673},    {rsT, 5.020790},
                           {rsLogRatio, 3.666998}, {rsCondProbA, 0.006},  {rsCondProbB, 0.06},
                           {rsDeltaPA, 0.005528}, {rsDeltaPB, 0.055028}};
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

TEST(RelationshipComputation, ImpossibleTablesGiveZero) {
  struct Case {
    std::int64_t o11, f1, f2, n;
  } cases[] = {
      {0, 20, 20, 60},   // no joint occurrence
      {10, 0, 20, 60},   // no base frequency
      {10, 20, 0, 60},   // no collocate frequency
      {10, 20, 20, 0},   // no tokens
      {30, 20, 20, 60},  // joint above both margins
      {10, 20, 60, 60},  // collocate fills the corpus: C2 = 0
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(RelationshipTableValid(c.o11, c.f1, c.f2, c.n, {0, 1}));
    for (int s = 0; s < kRelationshipStatCount; ++s)
      EXPECT_EQ(RelationshipComputation(s, c.o11, c.f1, c.f2, c.n, {0, 1}), 0.0f) << s;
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
  bool Passes(bool valid = true) { return PassesRelationshipThresholdTests(checks.data(), scores.data(), valid); }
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
  // An impossible table passes nothing, even with thresholds that 0 would reach.
  Enable(rsMI, -5.0f, rcrSufficient);
  EXPECT_FALSE(Passes(false));
}

TEST(Coefficients, SetsOfWordLists) {
  using V = std::vector<std::uint32_t>;
  struct Case {
    V a, b;
    double overlap, dice;
  } cases[] = {
      {{1, 2}, {1, 2, 3}, 1.0, 0.8},
      {{1, 2, 3, 4}, {1, 2, 3, 5, 6}, 0.75, 6.0 / 9},
      {{1, 2}, {3, 4}, 0, 0},
      {{}, {1}, 0, 0},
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
