// The three phases on the Brown corpus index named by VX_BROWN_INDEX (skipped without it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine_test_util.h"

using namespace vx;
using namespace vxtest;

namespace {

// Prints how long each step took (for the reader of the log; nothing is asserted on it).
struct Step {
  const char* name;
  // Started by the default initialiser when Step s{"..."} is built, so the time runs from there to
  // the closing brace of the block, where the destructor prints it. That is why each timed step
  // sits in a block of its own.
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  ~Step() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::cout << name << ": " << ms << " ms" << std::endl;
  }
};

// Gives an empty string when the variable is unset or empty, or when .tokens or .types is absent;
// the test then skips instead of failing.
std::string BrownIndex() {
  const char* p = std::getenv("VX_BROWN_INDEX");
  if (!p || !*p) return {};
  std::string base = p;
  if (!std::filesystem::exists(base + ".tokens") || !std::filesystem::exists(base + ".types")) return {};
  return base;
}

TEST(Brown, ThreePhasesAndTheMostGroupedWord) {
  const std::string brown = BrownIndex();
  if (brown.empty()) GTEST_SKIP() << "VX_BROWN_INDEX names no built index";
  TempDir dir;
  const std::string base = dir.file("brown");
  // The phases write their files next to the base name, so they run on a copy in the temporary
  // folder and leave the named index as it was.
  for (const char* ext : {".tokens", ".types", ".stats", ".markup"})
    std::filesystem::copy_file(brown + ext, base + ext);

  {
    Step s{"phase 0"};
    ASSERT_TRUE(Phase0(base, 5));
  }
  {
    Step s{"phase 1"};
    ASSERT_TRUE(Phase1(base));
  }
  auto bp = ReadAll(base + ".base_pairs");
  auto bl = ReadAll(base + ".base_index_bl");
  // A second run over the finished files must reproduce them byte for byte. The comparisons go
  // through EXPECT_TRUE so that a mismatch doesn't print whole files.
  ASSERT_TRUE(Phase1(base));
  EXPECT_TRUE(ReadAll(base + ".base_pairs") == bp);
  EXPECT_TRUE(ReadAll(base + ".base_index_bl") == bl);
  bp.clear();
  bl.clear();

  // Declared outside the timed block because the holder is used to the end of the test.
  std::unique_ptr<T_WholeBraidletHolder> h;
  {
    Step s{"phase 2 (main words)"};
    h = Phase2(base, 0);
  }
  ASSERT_TRUE(h);
  ASSERT_GT(h->MainWords->Count(), 1000);
  int best = 0;
  // The strict comparison keeps the lowest index among words of equal frequency.
  for (int i = 1; i < h->MainWords->Count(); ++i)
    if (h->MainWords->GetOne(i).BraidletBaseWordRec.WordnumAndFreq.freq >
        h->MainWords->GetOne(best).BraidletBaseWordRec.WordnumAndFreq.freq)
      best = i;
  TExtraBraidletBaseWordRec top = h->MainWords->GetOne(best);
  std::cout << "most grouped word: " << top.BraidletBaseWordRec.str << " in "
            << top.BraidletBaseWordRec.WordnumAndFreq.freq << " groups" << std::endl;
  {
    Step s{"detailed cluster list without the tree"};
    ASSERT_TRUE(h->BuildDetailedClusterlist({best}, false));
  }
  {
    Step s{"detailed cluster list with sequences and child clusters"};
    ASSERT_TRUE(h->BuildDetailedClusterlist({best}, true));
  }
  TStrAndClusterDetailsList& L = *h->DetailedClusterList;
  int sequences = 0, with_children = 0, places = 0;
  for (int i = 0; i < L.Count(); ++i) {
    const TStrAndClusterDetailsRec& r = L.GetOne(i);
    // An entry without places is a sequence, so it adds nothing to the sum of places below.
    if (r.data_list()->Count() == 0) ++sequences;
    if (!r.filhos().empty()) ++with_children;
    places += r.data_list()->Count();
  }
  std::cout << L.Count() << " clusters, " << sequences << " sequences, " << with_children << " with child clusters"
            << std::endl;
  EXPECT_EQ(places, top.BraidletBaseWordRec.WordnumAndFreq.freq);  // every group of the chain
  EXPECT_GT(sequences, 0);
  EXPECT_GT(with_children, 0);

  // On the clusters of a word with a few thousand groups, the indexed child search finds what
  // the plain nested scan finds.
  int mid = -1;
  // Stops at the first word in the range; mid stays -1 when there is none. The upper bound keeps
  // the nested scan, which compares clusters with each other, affordable.
  for (int i = 0; i < h->MainWords->Count() && mid < 0; ++i) {
    int g = h->MainWords->GetOne(i).BraidletBaseWordRec.WordnumAndFreq.freq;
    if (g >= 2000 && g <= 4000) mid = i;
  }
  ASSERT_GE(mid, 0);
  ASSERT_TRUE(h->BuildDetailedClusterlist({mid}, true));
  std::vector<TWordList> lists;
  TStrAndClusterDetailsList& M = *h->DetailedClusterList;
  for (int i = 0; i < M.Count(); ++i) {
    const TStrAndClusterDetailsRec& r = M.GetOne(i);
    TWordList w;
    if (r.data_list()->Count() > 0) {
      for (const TClusterData& d : r.cluster_info()) w.push_back(d.wordnumber);
    } else {
      // A sequence: its words from its text.
      std::string t = r.cluster();
      std::size_t a = 0;
      // For "of the", b is 2 and then 6, which gives "of" and "the"; a then becomes 7, past the
      // size of 6, and the loop ends.
      while (a <= t.size()) {
        std::size_t b = t.find(' ', a);
        if (b == std::string::npos) b = t.size();
        w.push_back(WordNumber(*h, t.substr(a, b - a)));
        a = b + 1;
      }
    }
    // One list for each entry, in order, so that an index into lists is also an index into M.
    lists.push_back(w);
  }
  std::cout << "equality check on " << lists.size() << " clusters of "
            << h->MainWords->GetOne(mid).BraidletBaseWordRec.str << std::endl;
  TChildClusters a = BuildChildClustersLiteral(lists), b = BuildChildClustersIndexed(lists);
  EXPECT_EQ(a.filhos, b.filhos);
  EXPECT_EQ(a.keep_from_root, b.keep_from_root);
  // And the holder's own tree is that result.
  for (int i = 0; i < M.Count(); ++i) {
    const TStrAndClusterDetailsRec& r = M.GetOne(i);
    ASSERT_EQ(r.filhos().size(), a.filhos[std::size_t(i)].size()) << i;
    // The holder keeps its children as pointers and the search gives indexes, so each index is
    // turned into its item first. The size check above keeps k within both lists.
    for (std::size_t k = 0; k < r.filhos().size(); ++k) EXPECT_EQ(r.filhos()[k], M.Items(a.filhos[std::size_t(i)][k]));
    EXPECT_EQ(r.keep_from_root(), bool(a.keep_from_root[std::size_t(i)]));
  }
}

}  // namespace
