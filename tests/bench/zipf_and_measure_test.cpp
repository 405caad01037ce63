/*
 * Checks the synthetic corpus generator from the bottom up, word forms, sampler, texts and then
 * the folder on disk, and after that the memory and time measurements. The generator tests rely on
 * fixed seeds, so a failure repeats; the measurement tests read the live process and its children
 * and therefore compare with slack.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "lib/measure.h"
#include "lib/zipf_corpus.h"
#include "support/test_support.h"

using namespace vxbench;

TEST(ZipfCorpus, WordFormsAreDistinctRunsOfLetters) {
  // Lengths follow one another without gaps: 26 one-letter forms, then 676 of two letters, so rank
  // 702 is the first of three.
  const std::pair<std::uint32_t, const char*> cases[] = {{0, "a"},   {25, "z"},   {26, "aa"},  {51, "az"},
                                                         {52, "ba"}, {701, "zz"}, {702, "aaa"}};
  for (auto [rank, form] : cases) EXPECT_EQ(WordForm(rank), form) << rank;
  std::set<std::string> seen;
  // Four-letter forms begin at rank 18278, so this range crosses every change of length up to
  // there.
  for (std::uint32_t r = 0; r < 200000; ++r) {
    std::string w = WordForm(r);
    ASSERT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << w;
    ASSERT_TRUE(seen.insert(w).second) << w;
  }
}

TEST(ZipfCorpus, SamplerFollowsTheDistribution) {
  TZipfSampler z(200000, 1.0);
  TRandom rng(7);
  std::vector<std::uint32_t> hits(200000);
  const int draws = 2'000'000;
  // The checked access throws if a draw ever falls outside the ranks.
  for (int i = 0; i < draws; ++i) ++hits.at(z.Draw(rng));
  for (std::uint32_t rank : {0u, 1u, 9u, 99u}) {
    double expected = z.Probability(rank) * draws;
    // Five standard deviations of a count: rank 0 expects about 156460 hits, give or take 1978.
    EXPECT_NEAR(hits[rank], expected, 5 * std::sqrt(expected)) << rank;
  }
  EXPECT_NEAR(z.Probability(0), 1.0 / 12.7828, 1e-4);  // 1 / H(200000)
}

TEST(ZipfCorpus, TextsAreRepeatableAndEndWithASentence) {
  TZipfCorpusParams p;
  p.types = 1000;
  p.text_tokens = 300;
  TZipfTextWriter a(p), b(p);
  std::string ta, tb;
  std::uint64_t na = a.NextText(1'000'000, ta);
  EXPECT_EQ(na, b.NextText(1'000'000, tb));
  EXPECT_EQ(ta, tb);
  EXPECT_GE(na, 300u);
  // A text ends only with a full sentence, so it may pass text_tokens by less than one sentence.
  EXPECT_LT(na, 300u + p.max_sentence);
  EXPECT_EQ(ta.substr(ta.size() - 2), ".\n");
  std::size_t words = 0;
  bool in_word = false;
  for (char c : ta) {
    if (c >= 'a' && c <= 'z') {
      // Adds one at a word's first letter only.
      words += !in_word;
      in_word = true;
    } else {
      ASSERT_TRUE(c == ' ' || c == '.' || c == '\n') << int(c);
      in_word = false;
    }
  }
  EXPECT_EQ(words, na);
  EXPECT_NE(ta.find(".\n\n"), std::string::npos);  // paragraph ends
  std::string tc;
  EXPECT_EQ(a.NextText(7, tc), 7u);  // the last text is cut at the words left
  EXPECT_EQ(tc.substr(tc.size() - 2), ".\n");
}

TEST(ZipfCorpus, FolderWithStampAndExactTokenCount) {
  vxtest::TempDir dir;
  TZipfCorpusParams p;
  p.tokens = 10'000;
  p.types = 500;
  p.text_tokens = 2000;
  std::string folder = dir.file("z");
  std::filesystem::create_directories(folder + "/texts");
  // A leftover text would be indexed with the new ones, so generating must remove it.
  vxtest::WriteText(folder + "/texts/stale.txt", "old");
  EXPECT_FALSE(CorpusIsCurrent(p, folder));
  auto r = GenerateZipfCorpus(p, folder);
  EXPECT_EQ(r.tokens, 10'000u);
  // Four texts of at least 2000 words leave at most 2000 for the fifth, which is cut to reach the
  // exact total.
  EXPECT_EQ(r.texts, 5u);
  EXPECT_FALSE(std::filesystem::exists(folder + "/texts/stale.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/texts/z00004.txt"));
  EXPECT_TRUE(CorpusIsCurrent(p, folder));
  // The seed is part of what the stamp records, so changing it alone makes the folder outdated.
  p.seed += 1;
  EXPECT_FALSE(CorpusIsCurrent(p, folder));
}

// The peak of one step must not include an earlier step's peak.
TEST(Measure, PeakResetsBetweenSteps) {
  const std::size_t size = 96u << 20;
  ASSERT_TRUE(ResetPeakRss());
  std::int64_t before = PeakRssKb();
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  // Untouched anonymous pages take no resident memory; writing them is what raises the peak.
  std::memset(p, 1, size);
  std::int64_t high = PeakRssKb();
  EXPECT_GE(high - before, 90 << 10);
  // Must come before the reset, which restarts the peak from the memory still resident.
  munmap(p, size);
  ASSERT_TRUE(ResetPeakRss());
  EXPECT_LT(PeakRssKb(), high - (80 << 10));
  EXPECT_LE(PeakRssKb(), CurrentRssKb() + 1024);
}

TEST(Measure, ChildExitCodeTimeAndPeak) {
  auto r = RunChild({"/bin/sh", "-c", "exit 3"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_GT(r.peak_kb, 0);
  EXPECT_GE(r.seconds, 0.0);
  // 127 is the shell's code for a command not found, used here when the program cannot be started.
  EXPECT_EQ(RunChild({"/nonexistent/program"}).exit_code, 127);
  // The child's processor time, not this process's: a child busy counting.
  r = RunChild({"/bin/sh", "-c", "i=0; while [ $i -lt 100000 ]; do i=$((i + 1)); done"});
  EXPECT_GT(r.cpu_seconds, 0.03);
  // One busy thread cannot use much more processor time than elapsed time; the margin absorbs
  // coarse clocks.
  EXPECT_LE(r.cpu_seconds, r.seconds * 1.5 + 0.05);
}
