/*
 * Exercises a binary tree of untyped payloads that is ordered by a compare callback. The tests
 * drive it through a subclass whose hooks log what the tree reports: an equal key on adding, a
 * node reached in the in-order walk, a payload about to be released. Checks then compare those
 * logs, the node counter and the modified flag with values worked out by hand or by the standard
 * library. Payload ownership passes to the tree when an add succeeds and stays with the caller
 * when it is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "index/General_Trees.h"

using namespace vx;

namespace {

// Compares instead of subtracting, so far-apart ints can't overflow. The result is -1, 0 or 1,
// which lets tests negate it for descending order.
int cmp_ints(void* a, void* b) {
  int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// A tree of owned ints that counts its actions.
class IntTree : public TGeneral_Tree {
 public:
  IntTree() : TGeneral_Tree(cmp_ints) {}
  // The release has to run here: once this destructor ends, virtual calls no longer reach
  // Do_Deleting below, and the ints would leak.
  ~IntTree() override { ReleaseAllNodes(); }
  void Do_Found_Match(anything_ptr& item) override { found.push_back(*static_cast<int*>(item->this_)); }
  void Do_In_Order(anything_ptr& item) override { walked.push_back(*static_cast<int*>(item->this_)); }
  void Do_Deleting(anything_ptr& item) override {
    delete static_cast<int*>(item->this_);
    item->this_ = nullptr;
    ++deleted;
  }
  // On success the tree owns p and Do_Deleting frees it later. On refusal, as with an equal key, p
  // is still ours and is deleted here.
  bool add(int v) {
    auto* p = new int(v);
    anything n{p, nullptr, nullptr};
    if (Add_One(n)) return true;
    delete p;
    return false;
  }
  std::vector<int> found, walked;
  int deleted = 0;
};

}  // namespace

TEST(GeneralTree, EmptyTreeWalksNothingAndFirstAddMakesRoot) {
  IntTree t;
  // Set by hand so that the check below proves a walk clears the flag even when there is no node
  // to visit.
  t.SetTreeModified(true);
  t.Traverse();
  EXPECT_TRUE(t.walked.empty());
  EXPECT_FALSE(t.TreeModified());
  int k = 3;
  anything probe{&k, nullptr, nullptr};
  EXPECT_EQ(t.WhereIs(probe), nullptr);
  t.Clear();
  EXPECT_EQ(t.counter, 0);
  EXPECT_TRUE(t.add(3));
  ASSERT_NE(t.Root(), nullptr);
  EXPECT_EQ(*static_cast<int*>(t.Root()->this_), 3);
}

TEST(GeneralTree, InOrderWalkSortsAndEqualKeyIsAFoundMatch) {
  IntTree t;
  std::vector<int> keys(500);
  std::iota(keys.begin(), keys.end(), 0);
  // Shuffled so the tree branches; in descending order the keys would form one long left chain.
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  for (int k : keys) EXPECT_TRUE(t.add(k));
  EXPECT_EQ(t.counter, 500);
  t.Traverse();
  EXPECT_FALSE(t.TreeModified());
  std::vector<int> sorted(500);
  std::iota(sorted.begin(), sorted.end(), 0);
  EXPECT_EQ(t.walked, sorted);
  // 42 is already there, so the add is refused, the hook logs it and the counter stays at 500.
  EXPECT_FALSE(t.add(42));
  EXPECT_EQ(t.found, std::vector<int>{42});
  EXPECT_EQ(t.counter, 500);
  EXPECT_FALSE(t.TreeModified());  // a found match is no insertion
  EXPECT_EQ(t.BuildPtrArray(), 500);
  EXPECT_EQ(*static_cast<int*>(t.BuiltArray().front()), 0);
  EXPECT_EQ(*static_cast<int*>(t.BuiltArray().back()), 499);
  t.Clear();
  EXPECT_EQ(t.deleted, 500);
  EXPECT_EQ(t.counter, 0);
  EXPECT_EQ(t.Root(), nullptr);
  EXPECT_TRUE(t.TreeModified());
}

// With no compare callback the first item becomes the root and a second one can't be placed, so it
// is refused.
TEST(GeneralTree, TreeWithoutCompareKeepsOneNode) {
  TGeneral_Tree t;
  int a = 1, b = 2;
  anything n1{&a, nullptr, nullptr}, n2{&b, nullptr, nullptr};
  EXPECT_TRUE(t.Add_One(n1));
  EXPECT_FALSE(t.Add_One(n2));
  EXPECT_EQ(t.counter, 1);
}

TEST(GeneralTree, NearestFindInsertsWhereAddOneWould) {
  IntTree a, b;
  for (int k : {50, 20, 80, 10, 30}) {
    a.add(k);
    b.add(k);
  }
  // 25 goes left of 50, right of 20 and left of 30, where the search ends; 30 is therefore the
  // nearest node.
  int key = 25;
  anything probe{&key, nullptr, nullptr};
  EXPECT_EQ(b.WhereIs(probe), nullptr);
  ASSERT_NE(b.nearest_find, nullptr);
  EXPECT_EQ(*static_cast<int*>(b.nearest_find->this_), 30);
  auto* p = new int(25);
  anything n{p, nullptr, nullptr};
  // Relies on the failed WhereIs just above, which left nearest_find at the parent for this same
  // key.
  EXPECT_TRUE(b.Add_One_To_Nearest(n));
  a.add(25);
  for (IntTree* t : {&a, &b}) EXPECT_EQ(*static_cast<int*>(t->Root()->left->right->left->this_), 25);
}

TEST(GeneralTree, LopsidedDataAtDescendingChainOf2048) {
  // Descending keys hang each node to the left of the last. 2047 is the longest such chain the
  // walk's stack holds; one more throws.
  for (int n : {2047, 2048}) {
    IntTree t;
    for (int k = n; k > 0; --k) t.add(k);
    if (n == 2047) {
      EXPECT_NO_THROW(t.Traverse());
      EXPECT_EQ(int(t.walked.size()), n);
      EXPECT_NO_THROW(t.Clear());
      EXPECT_EQ(t.deleted, n);
    } else {
      try {
        t.Traverse();
        FAIL() << "no exception";
      } catch (const ELopsidedData& e) {
        EXPECT_STREQ(e.what(), "lopsided data: stack overflow in Tree");
      }
      EXPECT_THROW(t.Clear(), ELopsidedData);
      // The failed clear leaves an empty, usable tree and released every payload.
      EXPECT_EQ(t.counter, 0);
      EXPECT_EQ(t.Root(), nullptr);
      EXPECT_EQ(t.deleted, n);
      EXPECT_TRUE(t.add(1));
    }
  }
  // Ascending keys chain to the right, which doesn't fill the walk's stack, so 5000 levels pass.
  IntTree asc;
  for (int k = 0; k < 5000; ++k) asc.add(k);
  EXPECT_NO_THROW(asc.Traverse());
  EXPECT_EQ(asc.walked.size(), 5000u);
}

TEST(GeneralTree, SeedKeysAreNineteenInBothForms) {
  ASSERT_EQ(kSeedKeysUtf16.size(), 19u);
  EXPECT_EQ(kSeedKeysUtf16[0], u"M_8z");
  EXPECT_EQ(kSeedKeysUtf16[5], u"\u00C0_8z");
  EXPECT_EQ(kSeedKeysUtf16[18], u"t_8z");
  for (int i = 0; i < kSeedKeyCount; ++i) {
    ASSERT_EQ(kSeedKeysAnsi[std::size_t(i)].size(), kSeedKeysUtf16[std::size_t(i)].size());
    // The cast to unsigned char matters where char is signed: 0xC0 would otherwise widen to 0xFFC0
    // and not match 0x00C0.
    for (std::size_t c = 0; c < kSeedKeysAnsi[std::size_t(i)].size(); ++c)
      EXPECT_EQ(char16_t(static_cast<unsigned char>(kSeedKeysAnsi[std::size_t(i)][c])),
                kSeedKeysUtf16[std::size_t(i)][c]);
  }
}

TEST(GeneralTree, SortBuiltArrayAndReorderingUseTheNewOrder) {
  IntTree t;
  for (int k : {5, 3, 9, 1, 7}) t.add(k);
  // Items for which the callback answers true are left out, so 9 is missing and 7 comes first in
  // descending order.
  t.BuildPtrArray([](anything_ptr& i) { return *static_cast<int*>(i->this_) == 9; });
  EXPECT_EQ(t.BuiltArray().size(), 4u);
  t.SortBuiltArray([](void* a, void* b) { return -cmp_ints(a, b); });
  EXPECT_EQ(*static_cast<int*>(t.BuiltArray().front()), 7);
  std::vector<int> seen;
  // This walk takes the whole tree, so 9 is back although the built array left it out.
  t.TraverseReordering([](void* a, void* b) { return -cmp_ints(a, b); },
                       [&](anything_ptr& i) { seen.push_back(*static_cast<int*>(i->this_)); });
  EXPECT_EQ(seen, (std::vector<int>{9, 7, 5, 3, 1}));
}

TEST(GeneralTree, AscendingPayloadsMakeABalancedTreeElseAreAddedOneByOne) {
  // 5,000 ascending keys: as a chain they would overflow the walk stack.
  IntTree t;
  std::vector<void*> keys;
  for (int k = 0; k < 5000; ++k) keys.push_back(new int(k));
  EXPECT_EQ(t.AddAscending(keys), 5000);
  EXPECT_EQ(t.counter, 5000);
  EXPECT_TRUE(t.TreeModified());
  std::function<int(anything_ptr)> depth = [&](anything_ptr n) {
    return n ? 1 + std::max(depth(n->left), depth(n->right)) : 0;
  };
  // 12 levels hold at most 4095 nodes and 13 hold 8191, so 13 is the least depth possible for
  // 5000.
  EXPECT_LE(depth(t.Root()), 13);
  t.Traverse();
  std::vector<int> want(5000);
  std::iota(want.begin(), want.end(), 0);
  EXPECT_EQ(t.walked, want);
  int key = 4321;
  anything probe{&key, nullptr, nullptr};
  ASSERT_NE(t.WhereIs(probe), nullptr);

  // Not ascending (or a tree not empty): added one by one, an equal key a found match.
  IntTree u;
  u.add(7);
  std::vector<void*> more = {new int(3), new int(9), new int(1)};
  EXPECT_EQ(u.AddAscending(more), 3);
  int* twice = new int(9);
  std::vector<void*> dup = {twice};
  EXPECT_EQ(u.AddAscending(dup), 0);
  // The refused payload was not taken over, so it is freed here.
  delete twice;
  EXPECT_EQ(u.found, std::vector<int>{9});
  u.Traverse();
  EXPECT_EQ(u.walked, (std::vector<int>{1, 3, 7, 9}));
}
