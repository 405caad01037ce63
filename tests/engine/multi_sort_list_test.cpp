/*
 * Checks the level-by-level sort of TMultiSortList on pairs of numbers, and LocaleSortOrder
 * against a plain stable sort. PairList gives the list what its sort needs: SetBase keeps the item
 * to compare against, and Compare sets other items against it by the key of the current
 * sort_level. Ids then shows where each item went.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/multi_sort_listU.h"

namespace vx {
namespace {

// a is the key of level 0 and b that of level 1; id is the place at which the item was added.
struct Pair {
  int a, b, id;
};

class PairList : public TMultiSortList<Pair> {
 public:
  void SetBase(const Pair& p) override { base = p; }
  Pair base{};
  // Ascending comparison of item against base at the current level.
  int Compare(const Pair& p) const {
    // Ascending whatever the direction asked for: SetAscending alone turns the order round, so a
    // descending sort uses this same comparison.
    int x = sort_level == 0 ? p.a : p.b, y = sort_level == 0 ? base.a : base.b;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // start and stop are levels, from and to item positions, both inclusive. Levels 0 to 1 sort by a
  // and then b, while 0 to 0 sorts by neither.
  void Sort(int start, int stop, int from, int to) {
    DoASort([this](const Pair& p) { return Compare(p); }, start, stop, from, to);
  }
  std::vector<int> Ids() const {
    std::vector<int> v;
    for (int i = 0; i < Count(); ++i) v.push_back(Items(i)->id);
    return v;
  }
};

void Fill(PairList& l, const std::vector<std::pair<int, int>>& v) {
  int id = 0;
  for (auto [a, b] : v) l.Add(std::make_unique<Pair>(Pair{a, b, id++}));
}

TEST(TMultiSortList, TwoLevelsAscendingAndDescending) {
  std::mt19937 rng(7);
  for (bool ascending : {true, false}) {
    PairList l;
    l.SetAscending(ascending);
    std::vector<std::pair<int, int>> v;
    // Only 20 * 50 = 1000 different pairs exist for 3000 items, so equal items are certain and the
    // checks below must allow them.
    for (int i = 0; i < 3000; ++i) v.push_back({int(rng() % 20), int(rng() % 50)});
    Fill(l, v);
    l.Sort(0, 1, 0, l.Count() - 1);
    EXPECT_TRUE(l.sorted);
    for (int i = 1; i < l.Count(); ++i) {
      auto p = *l.Items(i - 1), q = *l.Items(i);
      auto key = [&](const Pair& x) { return std::make_pair(x.a, x.b); };
      if (ascending) EXPECT_LE(key(p), key(q));
      else EXPECT_GE(key(p), key(q));
    }
  }
}

TEST(TMultiSortList, RangesThatAreLeftAlone) {
  struct Case {
    int n, from, to;
  } cases[] = {{0, 0, -1}, {1, 0, 0}, {5, 3, 3}, {5, 4, 2}, {5, -1, 4}, {5, 4, 99}};
  for (const auto& c : cases) {
    PairList l;
    l.SetAscending(true);
    std::vector<std::pair<int, int>> v;
    // The keys fall from n to 1, so sorting any two items would change the ids. A start of -1 is
    // refused, not raised to 0, and 4 to 99 leaves just one item.
    for (int i = 0; i < c.n; ++i) v.push_back({c.n - i, 0});
    Fill(l, v);
    auto before = l.Ids();
    l.Sort(0, 1, c.from, c.to);
    EXPECT_EQ(l.Ids(), before) << c.n << " " << c.from << " " << c.to;
    EXPECT_FALSE(l.sorted);
  }
}

TEST(TMultiSortList, FinishBeyondTheEndIsCutAndLevelOneOnlyOrdersTies) {
  PairList l;
  l.SetAscending(true);
  // Items 1..4 of (3,1) (1,9) (1,2) (2,0) (0,5): only they are sorted.
  Fill(l, {{3, 1}, {1, 9}, {1, 2}, {2, 0}, {0, 5}});
  // The finish is cut to 4. Item 0 stays in front although its key 3 is the greatest; behind it
  // come (0,5), (1,2), (1,9) and (2,0).
  l.Sort(0, 1, 1, 1000);
  EXPECT_TRUE(l.sorted);
  EXPECT_EQ(l.Ids(), (std::vector<int>{0, 4, 2, 1, 3}));
  // Level 1 never reorders items that differ at level 0: (2,0) stays after (1,9).
  PairList m;
  m.SetAscending(true);
  Fill(m, {{2, 0}, {1, 9}});
  m.Sort(0, 1, 0, 1);
  EXPECT_EQ(m.Ids(), (std::vector<int>{1, 0}));
  // No level at all: the order is kept, yet the list counts as sorted.
  PairList n;
  Fill(n, {{2, 0}, {1, 9}});
  n.Sort(0, 0, 0, 1);
  EXPECT_EQ(n.Ids(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(n.sorted);
}

}  // namespace
}  // namespace vx

#include "engine/braidlet_text_sort.h"
#include "platform/vx_strings.h"

namespace vx {
namespace {

// Both sides are index permutations, so they must also agree on texts that compare equal, such as
// the two "the": the stable sort keeps those in input order. Each round shuffles the words again
// to vary that order.
TEST(LocaleSortOrder, SameOrderAsTheWordComparison) {
  std::vector<std::string> words = {"zebra", "Zebra",  "apple", "Äpfel",    "apfel", "é",      "e\xCC\x81", "e",
                                    "",      "the of", "the",   "théâtre",  "THE",   "résumé", "resume",    "a b c",
                                    "a b",   "ab",     "Åland", "ångström", "zz",    "the"};
  std::mt19937 rng(3);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(words.begin(), words.end(), rng);
    std::vector<std::u16string> texts;
    for (const auto& w : words) texts.push_back(Utf8ToUtf16(w));
    for (TLCID lcid : {TLCID(0x0409), TLCID(0x041D), TLCID(0)}) {
      std::vector<std::size_t> got = LocaleSortOrder(texts, lcid);
      std::vector<std::size_t> want(texts.size());
      for (std::size_t k = 0; k < want.size(); ++k) want[k] = k;
      std::stable_sort(want.begin(), want.end(),
                       [&](std::size_t a, std::size_t b) { return CompareWordsW(lcid, texts[a], texts[b]) < 0; });
      EXPECT_EQ(got, want) << "locale " << lcid;
    }
  }
}

}  // namespace
}  // namespace vx
