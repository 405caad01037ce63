/*
 * Feeds hand-written result lines through the parser and the table printer, then looks for pieces
 * of the printed verdicts. Lines of one corpus are joined by their step, so a verdict can take its
 * seconds from one line and its token count from another. The inputs are round numbers chosen so
 * that each printed ratio can be worked out by hand. The returned count covers the MISS lines
 * alone: info lines and targets that were not measured leave it unchanged, which the totals at the
 * end of the tests hold fast.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "lib/results_table.h"

using namespace vxbench;

namespace {
std::string Table(const std::vector<std::string>& text, int* missed = nullptr) {
  std::vector<TResultLine> lines;
  for (const auto& t : text) lines.push_back(ParseResultLine(t));
  std::ostringstream out;
  int m = PrintResultsTable(lines, out);
  if (missed) *missed = m;
  return out.str();
}
bool Has(const std::string& table, const std::string& what) { return table.find(what) != std::string::npos; }
}  // namespace

// A word without an equals sign and one with an empty key are both dropped, so corpus, step and
// seconds remain. Values stay text, as "0.25" shows.
TEST(ResultsTable, ParsesFieldsAndIgnoresOtherWords) {
  auto l = ParseResultLine("corpus=brown noise step=floor seconds=0.25 =x");
  EXPECT_EQ(l.size(), 3u);
  EXPECT_EQ(l["seconds"], "0.25");
}

// Each target compares the right two lines: the floor, the yield-off run, the brown baseline,
// the index line (at span "-"), the processor times.
TEST(ResultsTable, TargetsPassAndMiss) {
  // Starts at a value no count can have, so a count that was never handed back cannot pass for a
  // result.
  int missed = -1;
  std::string t = Table(
      {
          "corpus=brown span=- step=index seconds=3 cpu_seconds=2.5 peak_kb=1000 tokens_bytes=100000000 types_bytes=1 "
          "index_bytes=110000000",
          "corpus=brown span=5 step=floor seconds=1 cpu_seconds=1 peak_kb=1 tokens=1000000 types=10 "
          "max_base_places=1000",
          "corpus=brown span=5 step=phase0 yield=0 seconds=2.0 peak_kb=100000 pairs=1000",
          "corpus=brown span=5 step=phase0 yield=1 seconds=2.2 cpu_seconds=1.2 peak_kb=100000 pairs=1000",
          "corpus=brown span=5 step=phase1 yield=1 seconds=1.5 cpu_seconds=1.5 peak_kb=500000",
          "corpus=brown span=5 step=write1 seconds=1.1 peak_kb=1 bytes=200000000 synced_bytes=100000000",
          "corpus=brown span=5 step=phase2 seconds=0.5 peak_kb=1",
          "corpus=brown span=5 step=clusters rank=1 word=the groups=100 seconds=0.8 cpu_seconds=0.7 peak_kb=1",
          "corpus=brown8 span=- step=index seconds=2 cpu_seconds=2.5 peak_kb=300000 index_bytes=140000000",
          "corpus=brown8 span=5 step=floor seconds=1 tokens=8000000",
          "corpus=big span=5 step=floor seconds=10 peak_kb=1 tokens=10000000 types=10",
          "corpus=big span=5 step=phase0 yield=1 seconds=40 peak_kb=1 pairs=1",
          "corpus=big span=5 step=clusters rank=1 word=a groups=150 seconds=1.6 peak_kb=1",
          "corpus=zipf20m span=5 step=clusters rank=1 word=a groups=1000 seconds=4 peak_kb=3000000",
          "corpus=brown span=3 step=phase0 yield=1 seconds=99 peak_kb=1",  // not a span-5 line
      },
      &missed);
  EXPECT_TRUE(Has(t, "  step                  seconds     cpu s")) << t;
  // The index line carries no token count; it comes from the corpus's floor line: 3 s over 1000000
  // tokens is 3.000 s per million.
  EXPECT_TRUE(Has(t, "info  brown: index build 3.00 s = 3.000 s per million tokens (processor 2.500), at most 0.3"))
      << t;
  // Peaks are given in units of 1024 bytes and printed in decimal megabytes: 1000 becomes 1.0 MB
  // here, and brown8's 300000 becomes 307.2 MB, over its 280.0 MB limit.
  EXPECT_TRUE(Has(t, "PASS  brown: index build peak 1.0 MB under 2 x the index files' 110.0 MB = 220.0 MB")) << t;
  EXPECT_TRUE(Has(t, "PASS  brown8: index build 2.00 s = 0.250 s per million tokens")) << t;
  EXPECT_TRUE(Has(t, "MISS  brown8: index build peak 307.2 MB under 2 x the index files' 140.0 MB = 280.0 MB")) << t;
  // The run with yield=1 is the one judged, 2.2 s and not 2.0 s. The span 3 line with its 99 s
  // must not replace it.
  EXPECT_TRUE(Has(t, "MISS  brown: phase 0 2.20 s within 1.5 x floor 1.00 s (2.20 x)")) << t;
  EXPECT_TRUE(
      Has(t, "PASS  brown: processor time of phases 0 + 1 1.20 + 1.50 s within 3 x the floor's 1.00 s (2.70 x)"))
      << t;
  EXPECT_TRUE(Has(t, "PASS  brown: phase 1 1.50 s no slower than phase 0 2.20 s")) << t;
  // 1.1 s of plain writing over the 2.2 s of phase 0 gives 0.50.
  EXPECT_TRUE(Has(t, "info  brown: writing phase 1's 200.0 MB alone takes 1.10 s = 0.50 x phase 0")) << t;
  EXPECT_TRUE(Has(t, "a plain write of the 200.0 MB that phase 1 wrote, its 100.0 MB group index synced")) << t;
  EXPECT_TRUE(Has(t, "PASS  brown: phase 0 peak")) << t;
  EXPECT_TRUE(Has(t, "MISS  brown: phase 1 peak 512.0 MB <= pair index"))
      << t;  // 512 MB against 200 MB and little more
  // 500000 x 1024 bytes is 512.0 MB, against 102.4 + 200 = 302.4 MB.
  EXPECT_TRUE(Has(t, "MISS  brown: phase 1 peak 512.0 MB <= phase 0's 102.4 MB + 200 MB")) << t;
  // The two phase 0 lines differ in yield: 2.2 s against 2.0 s is +10.0 %.
  EXPECT_TRUE(Has(t, "MISS  brown: yield in phase 0 costs +10.0 %")) << t;
  EXPECT_TRUE(Has(t, "PASS  brown: detailed cluster list of \"the\" (100 groups) 0.80 s under 1 s")) << t;
  EXPECT_TRUE(Has(t, "MISS  big: phase 0 40.00 s within 1.5 x floor")) << t;
  // Growth in time is held against growth in groups: 1.6 / 0.8 = 2.00 exceeds 150 / 100 = 1.50, so
  // the list slows down faster than its input grows.
  EXPECT_TRUE(Has(t, "MISS  big: detailed cluster list of the top word grows 2.00 x against brown, its groups 1.50 x"))
      << t;
  // 40 s over 10 million tokens against 2.2 s over 1 million: a larger corpus may not cost this
  // much more per token.
  EXPECT_TRUE(Has(t, "MISS  big against brown, phase0: 4.000 s per million tokens, brown 2.200")) << t;
  EXPECT_TRUE(Has(t, "PASS  zipf20m: detailed cluster list of \"a\" (1000 groups) 4.00 s under 5 s")) << t;
  EXPECT_TRUE(Has(t, "MISS  zipf20m: detailed cluster list of \"a\" (1000 groups) peak 3072.0 MB under 2 GB")) << t;
  // There is no phase2 line for this corpus, so the target is shown as open and is not counted as
  // missed.
  EXPECT_TRUE(Has(t, "----  big: phase 2 under 1 s (not measured)")) << t;
  EXPECT_FALSE(Has(t, "2 GB (64-bit")) << t;
  {
    // A step that ended with an error is a miss whatever its time, and the verdict names the error
    // instead of a limit.
    int m = 0;
    std::string e = Table({"corpus=brown span=5 step=clusters rank=1 word=the groups=100 seconds=0.5",
                           "corpus=big span=5 step=clusters rank=1 word=a groups=150 seconds=9 error=memory_limit"},
                          &m);
    EXPECT_TRUE(Has(e, "MISS  big: detailed cluster list of \"a\" (150 groups) failed after 9.0 s: memory_limit")) << e;
  }
  // The nine are brown8's index peak, four of brown's, three of big's and the peak of zipf20m.
  EXPECT_EQ(missed, 9);
  // With a floor line alone there is no measured file size, so it is predicted from the pairs and
  // places kept. Being over 2 GB is information, not a miss.
  t = Table({"corpus=z span=5 step=floor seconds=1 tokens=1 kept_pairs=60000000 kept_places=100000000"}, &missed);
  EXPECT_TRUE(Has(t, "info  z: .base_pairs 2320.0 MB is over 2 GB (64-bit offsets) (size predicted")) << t;
  EXPECT_EQ(missed, 0);
}

// A Zipf corpus's top list is held against brown's; against the smaller Zipf corpus it is only
// shown, as is what phase 1 must do more per token where the places kept grow faster.
TEST(ResultsTable, ZipfGrowthAgainstBrownAndTheSmallerZipf) {
  int missed = -1;
  std::string t = Table(
      {
          "corpus=brown span=5 step=floor seconds=1 tokens=1000000 kept_places=4000000",
          "corpus=brown span=5 step=clusters rank=1 word=the groups=100 seconds=1",
          "corpus=zipf1m span=5 step=floor seconds=1 tokens=900000 kept_places=1000000",
          "corpus=zipf1m span=5 step=phase1 yield=1 seconds=0.1 groups=1000",
          "corpus=zipf1m span=5 step=clusters rank=1 word=a groups=10 seconds=0.05",
          "corpus=zipf50m span=5 step=floor seconds=50 tokens=45000000 kept_places=100000000",
          "corpus=zipf50m span=5 step=phase1 yield=1 seconds=9 groups=90000",
          "corpus=zipf50m span=5 step=clusters rank=1 word=a groups=4000 seconds=30",
      },
      &missed);
  // The limit is strict: exactly 1.00 s is already a miss.
  EXPECT_TRUE(Has(t, "MISS  brown: detailed cluster list of \"the\" (100 groups) 1.00 s under 1 s")) << t;
  // 30 s / 1 s is 30.00, below the groups' 4000 / 100 = 40.00, so this passes.
  EXPECT_TRUE(
      Has(t, "PASS  zipf50m: detailed cluster list of the top word grows 30.00 x against brown, its groups 40.00 x"))
      << t;
  // 30 / 0.05 = 600 exceeds 4000 / 10 = 400, which would be a miss against brown; here it stays
  // info and out of the count.
  EXPECT_TRUE(
      Has(t, "info  zipf50m: detailed cluster list of the top word grows 600.00 x against zipf1m, its groups 400.00 x"))
      << t;
  EXPECT_FALSE(Has(t, "zipf1m: detailed cluster list of the top word grows")) << t;  // no larger than brown
  // 9 s / 45 million tokens is 0.200 and 0.1 s / 0.9 million is 0.111, hence 1.80.
  EXPECT_TRUE(Has(t, "MISS  zipf50m against zipf1m, phase1: 0.200 s per million tokens, zipf1m 0.111 (1.80 x)")) << t;
  // Per place kept the larger corpus is cheaper, 9 / 100 = 0.0900 against 0.1 / 1 = 0.1000, so the
  // extra cost per token comes from keeping more places.
  EXPECT_TRUE(Has(t,
                  "info  zipf50m against zipf1m, phase 1: 50.0 x the tokens, 100.0 x the places kept, 90.0 x the "
                  "groups; 0.0900 s per million places kept, zipf1m 0.1000 (0.90 x)"))
      << t;
  EXPECT_EQ(missed, 2);
}
