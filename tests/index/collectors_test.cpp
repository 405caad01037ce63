// The collocate collector and the cluster tree.
#include <gtest/gtest.h>

#include "index/mutual_info_processing.h"

using namespace vx;

namespace {

// Copies of what the callback receives, so that the checks can run after the traversal.
struct Delivered {
  std::uint32_t type;
  int n_files, joint, file;
  std::vector<int> joint_freqs;
  std::vector<std::int32_t> wheres;
};

}  // namespace

// The constructor takes the minimum joint frequency (3), then the base word's frequency (40) and
// type number (7), which come back unchanged in the callback.
TEST(CollocateCollector, MergesOccurrencesAndDeliversInTypeOrderFromTheMinimum) {
  std::vector<Delivered> got;
  TIndexCollocatesPairedTree t(
      3, 40, 7, nullptr,
      [&](TIndexHandler*, std::uint32_t base, std::int32_t freq, TIndexCollocatesPairedRec& w) {
        EXPECT_EQ(base, 7u);
        EXPECT_EQ(freq, 40);
        got.push_back({w.word_type_number, w.n_files, w.joint_freq_over_span, w.file_number, w.joint_freqs,
                       w.wheres ? w.wheres->Values() : std::vector<std::int32_t>{}});
      },
      true);
  const int span = 4;
  // Type 9: three times in text 1 at gaps 1, 1, 3. Type 2: texts 2, 2, 5, 2 (n_files 3).
  // Type 5: twice only, below the minimum of 3.
  t.AddOccurrence(9, 1, 1, span, 100);
  t.AddOccurrence(2, 2, 2, span, 10);
  t.AddOccurrence(5, 1, 1, span, 11);
  t.AddOccurrence(9, 1, 1, span, 120);
  t.AddOccurrence(2, 2, 1, span, 12);
  t.AddOccurrence(2, 5, 1, span, 50);
  t.AddOccurrence(9, 1, 3, span, 130);
  t.AddOccurrence(5, 1, 1, span, 13);
  t.AddOccurrence(2, 2, 4, span, 14);
  // Types are counted here, not occurrences, and type 5 is included although it is not delivered
  // later.
  EXPECT_EQ(t.counter, 3);
  t.Traverse();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, 2u);
  // Type 2 comes in texts 2, 2, 5, 2. A file is counted whenever it differs from the one before,
  // so the return to text 2 makes 3, not 2.
  EXPECT_EQ(got[0].n_files, 3);
  EXPECT_EQ(got[0].joint, 4);
  EXPECT_EQ(got[0].file, 2);
  EXPECT_EQ(got[1].type, 9u);
  EXPECT_EQ(got[1].n_files, 1);
  // The index is the gap: two occurrences at gap 1 and one at gap 3. A span of 4 gives five slots,
  // slot 0 staying empty.
  EXPECT_EQ(got[1].joint_freqs, (std::vector<int>{0, 2, 0, 1, 0}));
  EXPECT_EQ(got[1].joint, 3);  // exactly the minimum
  EXPECT_EQ(got[1].wheres, (std::vector<std::int32_t>{100, 120, 130}));
}

TEST(NeighbourTree, ClustersOfOneLengthCountAndTheMostFrequentSeesAll) {
  TWordClusterSettingsRec cs{};
  cs.min_freq = 2;
  cs.dispersion = 1;
  TNeighbourTree t(nullptr, cs);
  auto add = [&](std::vector<std::uint32_t> n, int file, int pos) {
    auto* r = new TNeighbourRec;
    r->neighbours = std::move(n);
    r->file_number = file;
    r->hits_info.push_back({file, pos});
    t.current_filenumber = file;
    t.current_byte_pos = pos;
    anything node{r, nullptr, nullptr};
    // When Add_One returns false the tree has not kept the node, so its record is released here
    // through the tree's own deleting method.
    if (!t.Add_One(node)) {
      anything_ptr p = &node;
      t.Do_Deleting(p);
    }
  };
  add({1, 2}, 1, 0);
  add({1, 2, 3}, 1, 5);
  add({1, 2}, 1, 9);
  add({1, 2}, 3, 2);
  add({1, 3}, 3, 7);
  add({4, 4}, 3, 8);
  add({4, 4}, 3, 9);
  add({4, 4}, 3, 10);
  add({4, 4}, 3, 11);
  EXPECT_EQ(t.counter, 4);  // lengths differ: {1,2} and {1,2,3} are two clusters
  t.Traverse();
  // With a minimum frequency of 2, {1,2} with 3 and {4,4} with 4 remain; {1,2,3} and {1,3} occur
  // once each and drop out.
  ASSERT_EQ(t.identical_neighbour_Rec_lists->size(), 2u);
  TNeighbourRec* a = (*t.identical_neighbour_Rec_lists)[0];
  EXPECT_EQ(a->neighbours, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(a->freq, 3);
  // The three occurrences of {1,2} lie in files 1, 1 and 3.
  EXPECT_EQ(a->neighbour_n_files, 2);
  EXPECT_EQ(a->hits_info.size(), 3u);
  EXPECT_EQ(t.most_frequent_cluster, 4);
  int x = TNeighbourTree::CompareByMWIWordTypes(a, (*t.identical_neighbour_Rec_lists)[1]);
  EXPECT_LT(x, 0);
}
