/*
 * Scores how strongly two words go together and decides whether such scores pass a record of
 * thresholds. MakeRelationshipTable turns raw counts into a 2x2 table, from which
 * relationship_value computes the statistic asked for; RelationshipComputation does both in one
 * call. The threshold test decodes its entries from raw bytes and pairs them with the scores by
 * statistic index. The functions keep no state between calls.
 */
#include "platform/vx_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vx {

namespace {

const char* const kStatNames[kRelationshipStatCount] = {"Dice",     "MI",        "MI3",       "Z",       "LogL",   "T",
                                                        "LogRatio", "CondProbA", "CondProbB", "DeltaPA", "DeltaPB"};

// o * ln(o / e) tends to 0 as o does, so an empty cell adds nothing and the logarithm of 0 is not
// taken.
double cell_term(double o, double e) { return (o > 0 && e > 0) ? o * std::log(o / e) : 0.0; }

// a / b, left out (0) when b is 0.
double quotient(double a, double b) { return b != 0 ? a / b : 0.0; }
// log2 x, left out (0) for x of 0 (a quotient left out, or no joint occurrence).
double log2_or_none(double x) { return x > 0 ? std::log2(x) : 0.0; }

// With O11 30, R1 1000, C1 200 and N 100000, E11 is 2: Dice gives 60 / 1200 = 0.05, MI log2(15) =
// 3.91 and T 28 / sqrt(30) = 5.11.
double relationship_value(int statistic, const TRelationshipTable& t) {
  const double O11 = t.O11, R1 = t.R1, C1 = t.C1, R2 = t.R2, C2 = t.C2;
  const double E11 = t.E(1, 1);
  switch (statistic) {
    case rsDice: return quotient(2 * O11, R1 + C1);
    case rsMI: return log2_or_none(quotient(O11, E11));
    case rsMI3: return log2_or_none(quotient(O11 * O11 * O11, E11));
    case rsZ: return quotient(O11 - E11, std::sqrt(E11));
    case rsLogL: {
      double g = 2 * (cell_term(t.O11, E11) + cell_term(t.O12, t.E(1, 2)) + cell_term(t.O21, t.E(2, 1)) +
                      cell_term(t.O22, t.E(2, 2)));
      // The size alone does not show a direction, so the sign does: negative when the pair occurs
      // together less often than expected.
      g = std::fabs(g);
      return O11 < E11 ? -g : g;
    }
    case rsT: return quotient(O11 - E11, std::sqrt(O11));
    // An O21 of 0 counts as 0.5; otherwise the divisor would be 0 and the ratio left out just
    // where the collocate occurs only near the base word.
    case rsLogRatio: return log2_or_none(quotient(quotient(O11, R1), quotient(t.O21 > 0 ? t.O21 : 0.5, R2)));
    case rsCondProbA: return quotient(O11, R1);
    case rsCondProbB: return quotient(O11, C1);
    case rsDeltaPA: return quotient(O11, R1) - quotient(t.O21, R2);
    case rsDeltaPB: return quotient(O11, C1) - quotient(t.O12, C2);
    default: return 0;
  }
}

}  // namespace

const char* RelationshipAsString(int statistic) {
  return (statistic >= 0 && statistic < kRelationshipStatCount) ? kStatNames[statistic] : "";
}

double TRelationshipTable::E(int row, int col) const {
  if (N <= 0) return 0;
  double r = row == 1 ? R1 : R2;
  double c = col == 1 ? C1 : C2;
  return r * c / N;
}

TRelationshipTable MakeRelationshipTable(double joint_freq, double base_freq, double other_freq, double total_tokens,
                                         Tdouble_smallint_type span) {
  // Written as v > 0 so that a NaN becomes 0 as well.
  const auto none_below_0 = [](double v) { return v > 0 ? v : 0.0; };
  TRelationshipTable t;
  // A span of 5 left and 5 right gives k = 10, so a base word found 100 times has R1 = 1000; a
  // span of (0, 0) still counts as one position.
  const int k = std::max(1, int(span.left) + int(span.right));
  t.N = none_below_0(total_tokens);
  t.O11 = none_below_0(joint_freq);
  t.R1 = std::min(double(k) * none_below_0(base_freq), t.N);
  t.C1 = std::min(none_below_0(other_freq), t.N);
  t.O12 = none_below_0(t.R1 - t.O11);
  t.O21 = none_below_0(t.C1 - t.O11);
  t.O22 = none_below_0(t.N - t.R1 - t.C1 + t.O11);
  // R1 and C1 were capped at N above, which keeps R2 and C2 from going below 0.
  t.R2 = t.N - t.R1;
  t.C2 = t.N - t.C1;
  return t;
}

double RelationshipValue(int statistic, const TRelationshipTable& t) {
  const double v = relationship_value(statistic, t);
  return std::isfinite(v) ? v : 0.0;
}

float RelationshipComputation(int statistic, std::int64_t joint_freq, std::int64_t base_freq, std::int64_t other_freq,
                              std::int64_t total_tokens, Tdouble_smallint_type span) {
  TRelationshipTable t =
      MakeRelationshipTable(double(joint_freq), double(base_freq), double(other_freq), double(total_tokens), span);
  const float v = float(RelationshipValue(statistic, t));
  // A finite double can lie beyond the range of a float, hence this second check.
  return std::isfinite(v) ? v : 0.0f;
}

// ---- threshold test ---------------------------------------------------------------------------

TRelationCheckParts GetRelationCheckEntry(const void* checks256, int statistic) {
  TRelationCheckParts e;
  if (statistic < 0 || statistic >= kRelationshipStatCount) return e;
  const auto* p =
      static_cast<const std::uint8_t*>(checks256) + kRelationCheckEntriesOffset + kRelationCheckEntrySize * statistic;
  e.enabled = p[0] != 0;
  // A rule byte other than 1 reads as required.
  e.rule = p[1] == rcrSufficient ? rcrSufficient : rcrRequired;
  // Copied bytewise because raw record bytes need not be aligned for a float. For statistic 2 the
  // entry starts at byte 20 and its threshold at byte 24.
  std::memcpy(&e.threshold, p + 4, 4);
  return e;
}

void SetRelationCheckEntry(void* checks256, int statistic, const TRelationCheckParts& e) {
  if (statistic < 0 || statistic >= kRelationshipStatCount) return;
  auto* p = static_cast<std::uint8_t*>(checks256) + kRelationCheckEntriesOffset + kRelationCheckEntrySize * statistic;
  p[0] = e.enabled ? 1 : 0;
  p[1] = std::uint8_t(e.rule);
  p[2] = 0;
  p[3] = 0;
  std::memcpy(p + 4, &e.threshold, 4);
}

bool AnyRelationCheckEnabled(const void* checks256) {
  for (int s = 0; s < kRelationshipStatCount; ++s)
    if (GetRelationCheckEntry(checks256, s).enabled) return true;
  return false;
}

// A required statistic that misses its threshold fails the test at once, whatever the others
// reach. Sufficient ones are gathered and judged after the loop: of two enabled, one reached is
// enough.
bool PassesRelationshipThresholdTests(const void* checks256, const float* scores) {
  bool any_sufficient = false, sufficient_reached = false;
  for (int s = 0; s < kRelationshipStatCount; ++s) {
    TRelationCheckParts e = GetRelationCheckEntry(checks256, s);
    if (!e.enabled) continue;
    float v = scores[s];
    bool reached = !std::isnan(v) && !std::isnan(e.threshold) && v >= e.threshold;
    if (e.rule == rcrSufficient) {
      any_sufficient = true;
      sufficient_reached = sufficient_reached || reached;
    } else if (!reached) {
      return false;
    }
  }
  return !any_sufficient || sufficient_reached;
}

// ---- coefficients -----------------------------------------------------------------------------

namespace {
std::vector<std::uint32_t> distinct_sorted(const std::vector<std::uint32_t>& a) {
  std::vector<std::uint32_t> v(a);
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}
}  // namespace

int DistinctCount(const std::vector<std::uint32_t>& a) { return int(distinct_sorted(a).size()); }

int SharedDistinctCount(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::vector<std::uint32_t> x = distinct_sorted(a), y = distinct_sorted(b);
  int n = 0;
  std::size_t i = 0, j = 0;
  // Walks both sorted lists side by side, moving on in the one with the smaller value. {3, 1, 3,
  // 7} and {7, 3, 9} become {1, 3, 7} and {3, 7, 9}, which share 2.
  while (i < x.size() && j < y.size()) {
    if (x[i] < y[j]) {
      ++i;
    } else if (y[j] < x[i]) {
      ++j;
    } else {
      ++n;
      ++i;
      ++j;
    }
  }
  return n;
}

double Overlap_Coefficient(int shared, int size_a, int size_b) {
  int m = std::min(size_a, size_b);
  return m > 0 ? double(shared) / double(m) : 0.0;
}

double Dice_Coefficient(int shared, int size_a, int size_b) {
  return (size_a > 0 && size_b > 0) ? 2.0 * double(shared) / double(size_a + size_b) : 0.0;
}

double Overlap_Coefficient(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  return Overlap_Coefficient(SharedDistinctCount(a, b), DistinctCount(a), DistinctCount(b));
}

double Dice_Coefficient(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  return Dice_Coefficient(SharedDistinctCount(a, b), DistinctCount(a), DistinctCount(b));
}

void MeanAndStdDev(const std::vector<float>& values, float& mean, float& sd) {
  mean = sd = 0.0f;
  if (values.empty()) return;
  double sum = 0;
  for (float v : values) sum += double(v);
  const double m = sum / double(values.size());
  mean = float(m);
  if (values.size() < 2) return;
  double squares = 0;
  // Deviations are taken from the unrounded double mean. For 2, 4, 6 the squares add up to 8, and
  // sqrt(8 / 2) gives 2.
  for (float v : values) squares += (double(v) - m) * (double(v) - m);
  sd = float(std::sqrt(squares / double(values.size() - 1)));
}

}  // namespace vx
