#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <tuple>

#include "engine/braidlet_cluster_steps.h"

namespace vx {
namespace {

TEST(ChildClusters, TwoWordParentTakesItsThreeWordExtension) {
  // x y and x y z: overlap 1.0, so the longer one is a child kept from the root.
  std::vector<TWordList> lists = {{1, 2}, {1, 2, 3}, {4, 5}};
  for (auto r : {BuildChildClustersLiteral(lists), BuildChildClustersIndexed(lists)}) {
    EXPECT_EQ(r.filhos[0], (std::vector<int>{1}));
    EXPECT_TRUE(r.keep_from_root[1]);
    EXPECT_FALSE(r.keep_from_root[0]);
    EXPECT_TRUE(r.filhos[2].empty());
  }
}

TEST(ChildClusters, OrderByValueAndTakenOncePerPass) {
  // Parent {1,2,3,4}; children with overlap 1.0, 0.75 and one below (0.5, Dice 4/9).
  std::vector<TWordList> lists = {{1, 2, 3, 4}, {1, 2, 3, 9, 8}, {1, 2, 3, 4, 7}, {1, 2, 6, 5, 0}};
  TChildClusters r = BuildChildClustersLiteral(lists);
  EXPECT_EQ(r.filhos[0], (std::vector<int>{2, 1}));  // 1.0 before 0.75
  EXPECT_FALSE(r.keep_from_root[3]);
  // Cluster 2 was taken by cluster 0 in the any-length pass only once.
  EXPECT_EQ(r.filhos[1].size(), 0u);
  EXPECT_EQ(BuildChildClustersIndexed(lists).filhos, r.filhos);
}

// Random cluster lists over a skewed vocabulary, with one word in every list as a detailed
// word is, and a few lists with a repeated word.
std::vector<TWordList> RandomLists(std::uint32_t seed, int n, int vocab) {
  std::mt19937 rng(seed);
  std::vector<TWordList> lists;
  for (int k = 0; k < n; ++k) {
    int len = 2 + int(rng() % 5);
    TWordList w;
    if (rng() % 3) w.push_back(0);  // the detailed word
    while (int(w.size()) < len) {
      std::uint32_t x = std::uint32_t(rng() % std::uint32_t(vocab));
      x = x * x / std::uint32_t(vocab) + 1;  // skewed towards small numbers
      if (rng() % 50 == 0 || std::find(w.begin(), w.end(), x) == w.end()) w.push_back(x);
    }
    if (rng() % 7 == 0) std::shuffle(w.begin(), w.end(), rng);
    lists.push_back(w);
  }
  // Sequences of the kind that are added as clusters.
  for (int k = 0; k < n / 10; ++k) lists.push_back({lists[std::size_t(k)][0], lists[std::size_t(k)][1]});
  return lists;
}

TEST(ChildClusters, IndexedSearchEqualsNestedScanOnRandomLists) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::vector<TWordList> lists = RandomLists(seed, 150 + int(seed) * 40, 8 + int(seed) * 3);
    TChildClusters a = BuildChildClustersLiteral(lists);
    for (int side_by_side_from : {1 << 30, 0}) {  // lists with repeated words never go in parallel
      TChildClusters b = BuildChildClustersIndexed(TFlatWordLists::From(lists), side_by_side_from);
      ASSERT_EQ(a.filhos, b.filhos) << "seed " << seed;
      ASSERT_EQ(a.keep_from_root, b.keep_from_root) << "seed " << seed;
    }
    int children = 0;
    for (const auto& f : a.filhos) children += int(f.size());
    EXPECT_GT(children, 0) << "seed " << seed;
  }
}

// More words than the search gives bits of their own, longer lists and common words that most
// lists share: parents mixing own-bit and shared-bit words, and several words probed at once.
TEST(ChildClusters, IndexedSearchEqualsNestedScanOverALargeVocabulary) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed * 7919u);
    std::vector<TWordList> lists;
    const std::uint32_t vocab = 100 + 60 * seed;
    for (int k = 0; k < 700; ++k) {
      const std::size_t len = 2 + rng() % 10;
      TWordList w;
      if (rng() % 4) w.push_back(0);
      while (w.size() < len) {
        std::uint32_t x = std::uint32_t(rng() % vocab);
        x = x * x / vocab * (rng() % 2) + x * (rng() % 2) + 1;  // a head of common words, a long tail
        if (std::find(w.begin(), w.end(), x) == w.end()) w.push_back(x);
      }
      lists.push_back(w);
    }
    for (int k = 0; k < 200; ++k) {
      const TWordList& f = lists[std::size_t(rng() % 700)];
      if (f.size() >= 3 && rng() % 2) lists.push_back({f[0], f[1], f[2]});
      else lists.push_back({f[0], f[1]});
    }
    TChildClusters a = BuildChildClustersLiteral(lists);
    // Both ways of the indexed search, each on this thread alone and in parallel parts.
    const TFlatWordLists flat = TFlatWordLists::From(lists);
    for (int side_by_side_from : {1 << 30, 0}) {
      std::optional<TChildClusters> by_subsets = BuildChildClustersBySubsets(flat, side_by_side_from);
      ASSERT_TRUE(by_subsets.has_value());
      for (const TChildClusters& b : {*by_subsets, BuildChildClustersByPostings(flat, side_by_side_from)}) {
        ASSERT_EQ(a.filhos, b.filhos) << "seed " << seed << " side by side from " << side_by_side_from;
        ASSERT_EQ(a.keep_from_root, b.keep_from_root) << "seed " << seed;
      }
      // The children in the flat form, the words' postings made a few words (or one) at a time.
      for (std::size_t at_once : {std::size_t(1), std::size_t(700)}) {
        std::optional<TChildClusters> c = BuildChildClustersBySubsets(flat, side_by_side_from, true, at_once);
        ASSERT_TRUE(c.has_value());
        EXPECT_TRUE(c->filhos.empty());
        for (std::size_t i = 0; i < a.filhos.size(); ++i)
          ASSERT_TRUE(std::ranges::equal(c->ChildrenOf(i), a.filhos[i])) << "seed " << seed << " cluster " << i;
        c->Nest();
        ASSERT_EQ(a.filhos, c->filhos) << "seed " << seed << " postings " << at_once;
        ASSERT_EQ(a.keep_from_root, c->keep_from_root) << "seed " << seed;
      }
    }
    int children = 0;
    for (const auto& f : a.filhos) children += int(f.size());
    EXPECT_GT(children, 50) << "seed " << seed;
  }
}

// Enough clusters for the search by subsets to run its steps in several parallel parts
// (the postings of a range of words gathered by every part at once): the same children as on
// this thread alone, with the postings made all at once or a few thousand at a time.
TEST(ChildClusters, SubsetSearchInPartsEqualsTheSearchOnOneThread) {
  std::mt19937 rng(8675309u);
  std::vector<TWordList> lists;
  const std::uint32_t vocab = 3000;
  for (int k = 0; k < 24000; ++k) {
    const std::size_t len = 2 + rng() % 8;
    TWordList w;
    if (rng() % 4) w.push_back(0);
    while (w.size() < len) {
      std::uint32_t x = std::uint32_t(rng() % vocab);
      x = x * x / vocab * (rng() % 2) + x * (rng() % 2) + 1;
      if (std::find(w.begin(), w.end(), x) == w.end()) w.push_back(x);
    }
    lists.push_back(w);
  }
  for (int k = 0; k < 6000; ++k) {
    const TWordList& f = lists[std::size_t(rng() % 24000)];
    if (f.size() >= 3 && rng() % 2) lists.push_back({f[0], f[1], f[2]});
    else lists.push_back({f[0], f[1]});
  }
  const TFlatWordLists flat = TFlatWordLists::From(lists);
  std::optional<TChildClusters> one = BuildChildClustersBySubsets(flat, 1 << 30);
  ASSERT_TRUE(one.has_value());
  int children = 0;
  for (const auto& f : one->filhos) children += int(f.size());
  EXPECT_GT(children, 1000);
  for (std::size_t at_once : {std::size_t(0), std::size_t(5000)}) {
    std::optional<TChildClusters> parts = BuildChildClustersBySubsets(flat, 0, false, at_once);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(one->filhos, parts->filhos) << "postings " << at_once;
    ASSERT_EQ(one->keep_from_root, parts->keep_from_root) << "postings " << at_once;
  }
}

// Long lists: parents that may miss two or three of their words (8 to 12 words), asked about
// by lists of up to 13 words, over few words so that many of them meet.
TEST(ChildClusters, SubsetSearchEqualsNestedScanForLongLists) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed * 104729u);
    std::vector<TWordList> lists;
    for (int k = 0; k < 400; ++k) {
      const std::size_t len = 2 + rng() % 12;
      TWordList w;
      while (w.size() < len) {
        const std::uint32_t x = std::uint32_t(rng() % 24) * (rng() % 3 ? 1u : 1000u);
        if (std::find(w.begin(), w.end(), x) == w.end()) w.push_back(x);
      }
      lists.push_back(w);
    }
    // Near copies of long lists, one word changed or dropped, so that the misses matter.
    for (int k = 0; k < 200; ++k) {
      TWordList w = lists[std::size_t(rng() % 400)];
      if (w.size() < 8) continue;
      if (rng() % 2) w.erase(w.begin() + std::ptrdiff_t(rng() % w.size()));
      else if (std::find(w.begin(), w.end(), 77777u) == w.end()) w[rng() % w.size()] = 77777u;
      lists.push_back(w);
    }
    TChildClusters a = BuildChildClustersLiteral(lists);
    std::optional<TChildClusters> b = BuildChildClustersBySubsets(TFlatWordLists::From(lists), 0);
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(a.filhos, b->filhos) << "seed " << seed;
    ASSERT_EQ(a.keep_from_root, b->keep_from_root) << "seed " << seed;
    int children = 0;
    for (std::size_t i = 0; i < lists.size(); ++i)
      if (lists[i].size() >= 8) children += int(a.filhos[i].size());
    EXPECT_GT(children, 0) << "seed " << seed;
  }
}

// The subset search declines lists it does not suit; the indexed search then takes the postings
// and gives the same result.
TEST(ChildClusters, SubsetSearchDeclinesRepeatedWordsAndVeryLongLists) {
  std::vector<TWordList> repeated = {{1, 2}, {1, 2, 2, 3}, {1, 2, 3}};
  TWordList very_long;
  for (std::uint32_t w = 0; w < 70; ++w) very_long.push_back(w);
  TWordList long_parent(very_long.begin(), very_long.begin() + 60);
  std::vector<TWordList> too_long = {long_parent, very_long, {0, 1}};
  for (const std::vector<TWordList>& lists : {repeated, too_long}) {
    for (int side_by_side_from : {1 << 30, 0})
      EXPECT_FALSE(BuildChildClustersBySubsets(TFlatWordLists::From(lists), side_by_side_from).has_value());
    TChildClusters a = BuildChildClustersLiteral(lists), b = BuildChildClustersIndexed(lists);
    EXPECT_EQ(a.filhos, b.filhos);
    EXPECT_EQ(a.keep_from_root, b.keep_from_root);
  }
}

TEST(Sequences, CountedPositionsAndDropping) {
  // A four-word list gives the triple at 0 and the pair at 1; three words give the pair at 0;
  // two words give nothing.
  std::vector<TWordList> lists;
  for (int k = 0; k < 5; ++k) lists.push_back({1, 2, 3, 4});
  for (int k = 0; k < 4; ++k) lists.push_back({7, 8, 9});
  for (int k = 0; k < 9; ++k) lists.push_back({5, 6});
  std::vector<TIntegerAnd3CardinalsRec> s = CountFrequentSequences(lists);
  ASSERT_EQ(s.size(), 2u);  // (7 8) met 4 times is below the minimum
  EXPECT_EQ(std::make_tuple(s[0].w1, s[0].w2, s[0].w3, s[0].count), std::make_tuple(1u, 2u, 3u, 5));
  EXPECT_EQ(std::make_tuple(s[1].w1, s[1].w2, s[1].w3, s[1].count), std::make_tuple(2u, 3u, kNoThirdWord, 5));
  lists.push_back({7, 8, 9});
  s = CountFrequentSequences(lists);
  ASSERT_EQ(s.size(), 3u);
  // A three-word cluster 1 2 3 drops the triple; a two-word cluster 2 3 drops the pair.
  DropKnownSequences(s, {{1, 2, 3}, {2, 3}});
  int alive = 0;
  for (const auto& q : s) alive += q.count > 0;
  EXPECT_EQ(alive, 1);
}

TEST(Sequences, DroppedByTwoWordClustersOnTheirFirstTwoWordsAndByEqualThreeWordClusters) {
  const std::vector<TIntegerAnd3CardinalsRec> in_key_order = {
      {6, 1, 2, 3}, {5, 1, 2, kNoThirdWord}, {7, 4, 5, 6}, {9, 4, 5, kNoThirdWord}, {8, 4, 6, 5}};
  // In key order, as the count gives them, and in another order.
  for (bool reversed : {false, true}) {
    std::vector<TIntegerAnd3CardinalsRec> s = in_key_order;
    if (reversed) std::reverse(s.begin(), s.end());
    DropKnownSequences(s, {{1, 2}, {4, 5, 6}, {4, 5, 6}, {6, 5, 4}, {1, 2, 3, 4}});
    std::vector<std::tuple<std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t>> got;
    for (const auto& q : s) got.emplace_back(q.count, q.w1, q.w2, q.w3);
    // Most frequent first; (1 2 3) and (1 2) go with the cluster 1 2, (4 5 6) with its equal.
    const std::vector<std::tuple<std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t>> want = {
        {9, 4u, 5u, kNoThirdWord}, {8, 4u, 6u, 5u}, {0, 4u, 5u, 6u}, {0, 1u, 2u, 3u}, {0, 1u, 2u, kNoThirdWord}};
    EXPECT_EQ(got, want) << "reversed " << reversed;
  }
}

TEST(Sequences, KeyOrderAndCountsOverWideAndNarrowWordNumbers) {
  // Few enough distinct word numbers that many sequences repeat: the result is every sequence
  // met at least 5 times, counted, in (w1, w2, w3) order; with numbers across all 32 bits, and
  // with numbers of up to 21 bits (the largest one below all ones, which stands for no word).
  const std::vector<std::vector<std::uint32_t>> pools = {
      {0u, 1u, 2u, 0xFFFFu, 0x10000u, 0x12345678u, 0x7FFFFFFFu, 0xFFFFFFFEu},
      {0u, 1u, 2u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x1FFFFEu}};
  for (const std::vector<std::uint32_t>& pool : pools) {
    std::mt19937 rng(77);
    std::vector<TWordList> lists;
    for (int k = 0; k < 3000; ++k) {
      TWordList w(3 + rng() % 4);
      for (auto& x : w) x = pool[rng() % 8];
      lists.push_back(w);
    }
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, int> expected;
    for (const TWordList& w : lists) {
      const std::size_t n = w.size();
      for (std::size_t s = 0; s + 3 < n; ++s) ++expected[{w[s], w[s + 1], w[s + 2]}];
      ++expected[{w[n - 3], w[n - 2], kNoThirdWord}];
    }
    std::vector<TIntegerAnd3CardinalsRec> want;
    for (const auto& [k, c] : expected)
      if (c >= kMinSequenceFreq) want.push_back({c, std::get<0>(k), std::get<1>(k), std::get<2>(k)});
    // On this thread alone, and sorted in parallel parts.
    for (std::size_t side_by_side_from : {std::size_t(1) << 30, std::size_t(0)}) {
      std::vector<TIntegerAnd3CardinalsRec> got =
          CountFrequentSequences(TFlatWordLists::From(lists), kMinSequenceFreq, side_by_side_from);
      ASSERT_EQ(got.size(), want.size()) << pool.back();
      for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_EQ(std::make_tuple(got[k].count, got[k].w1, got[k].w2, got[k].w3),
                  std::make_tuple(want[k].count, want[k].w1, want[k].w2, want[k].w3))
            << pool.back() << " at " << k;
    }
  }
}

}  // namespace
}  // namespace vx
