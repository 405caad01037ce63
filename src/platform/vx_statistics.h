// Association statistics of a word pair, the threshold test of the relation checks, and the
// overlap and Dice coefficients of two word lists.
//
// The statistics work on the window-adjusted 2x2 contingency table of a base word and a
// collocate (see docs/formats.md, "Relation statistics"):
//   k = max(1, l + r) for the span pair (l, r); N = the tokens; R1 = min(k * f1, N);
//   C1 = min(f2, N); O11 = the joint frequency; O12 = R1 - O11; O21 = C1 - O11;
//   O22 = N - R1 - C1 + O11; R2 = N - R1; C2 = N - C1; Eij = Ri * Cj / N.
// A cell or frequency that would be negative counts as 0. Each statistic takes only the cells
// its formula uses; a quotient whose divisor is 0, and the logarithm of 0, are left out (count
// as 0), so that every value is finite and a table that no corpus could give (a word joint
// with the base word more often than it occurs) still scores.
#pragma once

#include <cstdint>
#include <vector>

namespace vx {

// The eleven statistics, always in this order.
enum TRelationshipStats : int {
  rsDice = 0,
  rsMI = 1,
  rsMI3 = 2,
  rsZ = 3,
  rsLogL = 4,
  rsT = 5,
  rsLogRatio = 6,
  rsCondProbA = 7,
  rsCondProbB = 8,
  rsDeltaPA = 9,
  rsDeltaPB = 10,
};
inline constexpr int kRelationshipStatCount = 11;

// Display name of a statistic ("Dice", "MI", ...); "" outside 0..10.
const char* RelationshipAsString(int statistic);

// Two 16-bit halves: the left and right ends of the span.
struct Tdouble_smallint_type {
  std::int16_t left = 0;
  std::int16_t right = 0;
};

// The window-adjusted table of one pair (no cell negative, no margin above N).
struct TRelationshipTable {
  double O11 = 0, O12 = 0, O21 = 0, O22 = 0;
  double R1 = 0, R2 = 0, C1 = 0, C2 = 0, N = 0;
  double E(int row, int col) const;  // 0 when N is 0
};

TRelationshipTable MakeRelationshipTable(double joint_freq, double base_freq, double other_freq, double total_tokens,
                                         Tdouble_smallint_type span);

// One statistic as a double, always finite; 0 for a statistic outside 0..10.
double RelationshipValue(int statistic, const TRelationshipTable& t);

// One statistic in single precision, as stored in score arrays.
float RelationshipComputation(int statistic, std::int64_t joint_freq, std::int64_t base_freq, std::int64_t other_freq,
                              std::int64_t total_tokens, Tdouble_smallint_type span);

// ---- threshold test ---------------------------------------------------------------------------
// Each statistic s has an 8-byte entry at offset 4 + 8s of the 256-byte relation-check record:
//   byte 0  enabled (non-zero)
//   byte 1  rule: 0 = required (the statistic must reach its threshold),
//                 1 = sufficient (reaching this threshold is enough; at least one sufficient
//                     statistic must reach its threshold when any is enabled)
//   bytes 2..3  zero
//   bytes 4..7  the threshold, an IEEE single, little-endian
// A statistic reaches its threshold when its score is at or above it; a score that is not a
// number never does. With no statistic enabled the
// test passes.
inline constexpr int kRelationCheckEntriesOffset = 4;
inline constexpr int kRelationCheckEntrySize = 8;

enum TRelationCheckRule : std::uint8_t { rcrRequired = 0, rcrSufficient = 1 };

struct TRelationCheckParts {
  bool enabled = false;
  TRelationCheckRule rule = rcrRequired;
  float threshold = 0;
};

// Reads and writes entry s of a 256-byte relation-check record given as raw bytes.
TRelationCheckParts GetRelationCheckEntry(const void* checks256, int statistic);
void SetRelationCheckEntry(void* checks256, int statistic, const TRelationCheckParts& e);

// True when any of the eleven entries is enabled.
bool AnyRelationCheckEnabled(const void* checks256);

// The test over the enabled entries of the record (see above). scores holds eleven values.
bool PassesRelationshipThresholdTests(const void* checks256, const float* scores);

// Typed form for any 256-byte record (the relation-check settings record).
template <typename TChecks>
requires(sizeof(TChecks) == 256) bool PassesRelationshipThresholdTests(const TChecks& checks, const float* scores) {
  return PassesRelationshipThresholdTests(static_cast<const void*>(&checks), scores);
}

// ---- coefficients of two word lists -------------------------------------------------------------
// Both work on the sets of the lists' values (a repeated value counts once); 0 when either
// set is empty.
double Overlap_Coefficient(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
double Dice_Coefficient(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
// From counts: shared elements and the two set sizes.
double Overlap_Coefficient(int shared, int size_a, int size_b);
double Dice_Coefficient(int shared, int size_a, int size_b);

// The number of distinct values shared by two lists, and the number of distinct values of one.
int SharedDistinctCount(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
int DistinctCount(const std::vector<std::uint32_t>& a);

// ---- mean and standard deviation ---------------------------------------------------------------
// The mean and the sample standard deviation (divisor n - 1) of the values, in single
// precision. The mean of no values is 0; the deviation of fewer than two values is 0.
void MeanAndStdDev(const std::vector<float>& values, float& mean, float& sd);

}  // namespace vx
