// Phase 2 on small indexes: main words, the detailed cluster list with its merging,
// selection, sequences and child clusters, the relation checks and the corpus positions.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_test_util.h"
#include "platform/settings_records.h"
#include "platform/vx_statistics.h"

using namespace vx;
using namespace vxtest;

namespace {

class ClustersTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.file("corpus");
  void SetUp() override { BuildIndex(base, SmallCorpus()); }
  std::unique_ptr<T_WholeBraidletHolder> Build(const std::vector<FakePair>& pairs, int minimum = 0) {
    EXPECT_TRUE(Phase0With(base, pairs, 3));
    EXPECT_TRUE(Phase1(base));
    auto h = Phase2(base, minimum);
    EXPECT_TRUE(h);
    return h;
  }
  static std::vector<std::pair<std::string, int>> Clusters(T_WholeBraidletHolder& h) {
    std::vector<std::pair<std::string, int>> v;
    for (int i = 0; i < h.DetailedClusterList->Count(); ++i) {
      const TStrAndClusterDetailsRec& r = h.DetailedClusterList->GetOne(i);
      v.push_back({r.cluster(), r.data_list()->Count()});
    }
    return v;
  }
};

// Groups of a: {b, c} at 10, {b, c} at 40 (in the second text), {b} at 50.
const std::vector<FakePair> kThreeGroups = {{"a", "b", {10, 40, 50, 52}}, {"a", "c", {11, 41}}};

TEST_F(ClustersTest, MainWordsAgainstTheMinimumAndSorting) {
  auto h = Build(kThreeGroups, 0);
  // a and b lie in three groups, c in two; every other word has none.
  ASSERT_EQ(h->MainWords->Count(), 3);
  EXPECT_EQ(h->MainWords->GetOne(0).BraidletBaseWordRec.str, "a");
  EXPECT_EQ(h->MainWords->GetOne(2).BraidletBaseWordRec.WordnumAndFreq.freq, 2);
  auto h2 = Phase2(base, 2);  // a count equal to the minimum is not listed
  ASSERT_EQ(h2->MainWords->Count(), 2);
  h2->MainWords->DoASort(bl_frequency, 0x0409);
  EXPECT_EQ(h2->MainWords->GetOne(0).BraidletBaseWordRec.WordnumAndFreq.freq, 3);
  // Ties of the frequency sort in text order, whatever the order before.
  TBraidletBaseWordRecList ties;
  for (const char* w : {"zeta", "beta", "alpha", "gamma"}) ties.Add({{w, {0, std::string(w) == "gamma" ? 5 : 2}}, 0});
  ties.DoASort(bl_frequency, 0x0409);
  std::vector<std::string> order;
  for (int i = 0; i < ties.Count(); ++i) order.push_back(ties.GetOne(i).BraidletBaseWordRec.str);
  EXPECT_EQ(order, (std::vector<std::string>{"gamma", "alpha", "beta", "zeta"}));
  for (int i : {-1, h2->MainWords->Count()}) {
    TExtraBraidletBaseWordRec z = h2->MainWords->GetOne(i);
    EXPECT_EQ(z.BraidletBaseWordRec.str, "");
    EXPECT_EQ(z.BraidletBaseWordRec.WordnumAndFreq.word, 0u);
    EXPECT_EQ(z.based_on, 0);
  }
}

TEST_F(ClustersTest, EveryGroupOfTheChainMergedIntoClusters) {
  auto h = Build(kThreeGroups);
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "a")}, false));
  EXPECT_EQ(Clusters(*h), (std::vector<std::pair<std::string, int>>{{"a b", 1}, {"a b c", 2}}));
  EXPECT_EQ(h->DetailedClusterList->JointFrequencyOf(WordNumber(*h, "b")), 3);
  EXPECT_EQ(h->DetailedClusterList->JointFrequencyOf(WordNumber(*h, "c")), 2);
  EXPECT_EQ(h->DetailedClusterList->JointFrequencyOf(WordNumber(*h, "z")), 0);
  EXPECT_EQ(h->DetailedClusterList->IndexOfWide("a b c"), 1);
  // c's chain holds its two groups: one cluster with both places.
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "c")}, false));
  EXPECT_EQ(Clusters(*h), (std::vector<std::pair<std::string, int>>{{"a b c", 2}}));
  // Selecting a and c keeps only the clusters that hold c.
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "a"), MainWordIndex(*h, "c")}, false));
  EXPECT_EQ(Clusters(*h), (std::vector<std::pair<std::string, int>>{{"a b c", 2}}));
  EXPECT_THROW(h->DetailedClusterList->GetOne(-1), EBraidletFileError);
  EXPECT_THROW(h->DetailedClusterList->GetOne(h->DetailedClusterList->Count()), EBraidletFileError);
}

TEST_F(ClustersTest, WordWithOneGroupYieldsItsCluster) {
  auto h = Build({{"a", "b", {10}}, {"a", "c", {11}}});
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "a")}, false));
  EXPECT_EQ(Clusters(*h), (std::vector<std::pair<std::string, int>>{{"a b c", 1}}));
}

TEST_F(ClustersTest, FrequentSequencesAndChildClusters) {
  struct Case {
    int clusters;  // distinct three-word clusters a b ?
    bool sequence_added;
  } cases[] = {{5, true}, {4, false}};
  const char* thirds[] = {"c", "x", "y", "z", "p"};
  for (const auto& c : cases) {
    FakePair ab{"a", "b", {}};
    std::vector<FakePair> pairs;
    for (int k = 0; k < c.clusters; ++k) {
      ab.places.push_back(10 * k + 1);
      pairs.push_back({"a", thirds[k], {10 * k + 2}});
    }
    pairs.insert(pairs.begin(), ab);
    auto h = Build(pairs);
    ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "a")}, true));
    TStrAndClusterDetailsList& L = *h->DetailedClusterList;
    int seq = L.IndexOfWide("a b");
    if (!c.sequence_added) {
      EXPECT_EQ(seq, -1);
      EXPECT_EQ(L.Count(), c.clusters);
      continue;
    }
    ASSERT_EQ(seq, c.clusters);  // appended after the clusters
    const TStrAndClusterDetailsRec& s = L.GetOne(seq);
    EXPECT_EQ(s.data_list()->Count(), 0);
    EXPECT_FALSE(s.keep_from_root());
    ASSERT_EQ(int(s.filhos().size()), c.clusters);  // every a b ? is a child (overlap 1.0)
    for (int i = 0; i < c.clusters; ++i) EXPECT_TRUE(L.GetOne(i).keep_from_root());
  }
}

TEST_F(ClustersTest, TwoWordClusterParentOfItsExtension) {
  // Clusters "a b" (group at 50) and "a b c" (groups at 10 and 30).
  auto h = Build(kThreeGroups);
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "a")}, true));
  TStrAndClusterDetailsList& L = *h->DetailedClusterList;
  ASSERT_EQ(L.Count(), 2);
  const TStrAndClusterDetailsRec &ab = L.GetOne(0), &abc = L.GetOne(1);
  ASSERT_EQ(ab.filhos().size(), 1u);
  EXPECT_EQ(ab.filhos()[0], L.Items(1));
  EXPECT_TRUE(abc.keep_from_root());
  EXPECT_FALSE(ab.keep_from_root());
}

TEST_F(ClustersTest, PositionsOfAGroup) {
  auto h = Build(kThreeGroups);
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "a")}, false));
  const TStrAndClusterDetailsRec& abc = h->DetailedClusterList->GetOne(1);
  // Place 40 is the tenth token of text 2 (the first text has 31): byte 18 of text 2.
  TTokensFileRec tok = h->TokenAtPlace(40);
  TKorvaneJumpTo j{};
  abc.data_list()->GetPlaceAndFilePosition(1, j);
  EXPECT_EQ(abc.data_list()->CurrentWhere().place_in_main_index, 40);  // the group last read
  EXPECT_EQ(tok.file_number, 2);
  EXPECT_EQ(tok.file_byte_position, 18);
  EXPECT_EQ(j.file_number, 1);
  EXPECT_EQ(j.byte_position, 18u);
  TClusterInfoArray info;
  abc.data_list()->ClusterInfoAt(1, info);
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0].wordnumber, WordNumber(*h, "a"));
  EXPECT_EQ(info[1].wordnumber, WordNumber(*h, "b"));
  EXPECT_EQ(info[0].freq, 6);
  for (const TClusterData& d : info) {
    EXPECT_EQ(d.file_number, 2);  // as the token record stores it
    EXPECT_EQ(d.byte_position, 18);
    EXPECT_FALSE(d.hide_me);
  }
  TWordPlaceAndWheresRec rec;
  EXPECT_THROW(abc.data_list()->GetWordPlaceAndWheresRec(2, rec), EBraidletFileError);
  EXPECT_EQ(rec.wordnumber, 0xFFFFFFFFu);
  abc.data_list()->GetPlaceAndFilePosition(0, j);
  EXPECT_EQ(abc.data_list()->CurrentWhere().place_in_main_index, 10);
  EXPECT_EQ(abc.data_list()->CurrentWhere().PairedWords.Count(), 2);
}

// What a record of the tree reads (its text, words, word details) is what its first group
// gives, and its links text stays beside it.
TEST_F(ClustersTest, RecordsReadTheirFirstGroupAndKeepTheirLinks) {
  auto h = Build(kThreeGroups);
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "a")}, true));
  TStrAndClusterDetailsList& L = *h->DetailedClusterList;
  for (int i = 0; i < L.Count(); ++i) {
    const TStrAndClusterDetailsRec& r = L.Items(i)->data;
    if (r.data_list()->Count() == 0) continue;
    TClusterInfoArray info;
    r.data_list()->ClusterInfoAt(0, info);
    const TClusterInfoArray view = r.cluster_info();
    ASSERT_EQ(view.size(), info.size()) << i;
    for (std::size_t k = 0; k < info.size(); ++k) {
      EXPECT_EQ(view[k].wordnumber, info[k].wordnumber);
      EXPECT_EQ(view[k].freq, info[k].freq);
      EXPECT_EQ(view[k].n_files, info[k].n_files);
      EXPECT_EQ(view[k].file_number, info[k].file_number);
      EXPECT_EQ(view[k].byte_position, info[k].byte_position);
    }
    std::string joined;
    for (const std::string& w : r.data_list()->fClusters()) joined += (joined.empty() ? "" : " ") + w;
    EXPECT_EQ(r.cluster(), joined);
  }
  // A links text set on a record is kept beside it by the list, and leaves the rest alone.
  TStrAndClusterDetailsRec& ab = L.Items(0)->data;
  EXPECT_TRUE(ab.links_str().empty());
  ab.set_links_str("(a: b)");
  EXPECT_EQ(L.GetOne(0).links_str(), "(a: b)");
  EXPECT_TRUE(L.GetOne(1).links_str().empty());
  EXPECT_EQ(ab.cluster(), "a b");
  EXPECT_EQ(L.GetOne(0).filhos().size(), 1u);  // the list's record keeps its child
}

// A cluster keeps its number of places in its record up to 4094; from there on its list counts
// them. Its marks, kept beside the count, stay as set.
TEST(ClusterPlaces, CountsBeyondWhatTheRecordKeeps) {
  TStrAndClusterDetailsList L(nullptr, 0);
  auto& items = L.ItemsVector();
  items.emplace_back(&L);
  items.emplace_back(&L);
  TStrAndClusterDetailsRec& r = items[0].data;
  r.set_keep_from_root(true);
  for (int k = 0; k < 5000; ++k) {
    r.Add(std::int64_t(1) << 40 | std::int64_t(16 * k));
    ASSERT_EQ(r.Count(), k + 1);
  }
  for (int k = 0; k < 5000; ++k) ASSERT_EQ(r.Items(k), std::int64_t(1) << 40 | std::int64_t(16 * k)) << k;
  EXPECT_TRUE(r.keep_from_root());
  EXPECT_FALSE(r.details_filled());
  EXPECT_EQ(items[1].data.Count(), 0);
  EXPECT_EQ(items[1].data.IndexInList(), 1u);
}

// ---- relation checks ------------------------------------------------------------------------

class RelationTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.file("rel");
  std::unique_ptr<T_WholeBraidletHolder> h;
  void SetUp() override {
    // x is frequent (18 times), y rare (2), the detailed word d twice; 40 tokens.
    std::string t = "d y x x x x x x x x x x x x x x x x x x y d";
    for (int k = 0; k < 18; ++k) t += " q";
    BuildIndex(base, {Words(t)});
    // Groups of d: {y, x} at 1 and {x, y} at 30: both words meet d twice.
    ASSERT_TRUE(Phase0With(base, {{"d", "y", {1, 31}}, {"d", "x", {2, 30}}}, 3));
    ASSERT_TRUE(Phase1(base));
    h = Phase2(base, 0);
    ASSERT_TRUE(h);
    ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "d")}, false));
    ASSERT_EQ(h->DetailedClusterList->Count(), 2);
  }
  TStrAndClusterDetailsHolder& Cluster(const std::string& text) {
    return *h->DetailedClusterList->Items(h->DetailedClusterList->IndexOfWide(text));
  }
  // CondProbB is joint / frequency: 1.0 for y, 2/18 for x.
  void Settings(float threshold, bool list_all, bool hide_on_failure) {
    h->checks = TBraidletMutualChecks{};
    TRelationCheckParts e;
    e.enabled = true;
    e.threshold = threshold;
    SetRelationCheckEntry(&h->checks, rsCondProbB, e);
    h->checks.list_all_passing = list_all;
    h->checks.hide_on_failure = hide_on_failure;
  }
};

TEST_F(RelationTest, TheCasesOfTheChecks) {
  struct Case {
    const char* name;
    const char* cluster;
    float threshold;
    bool list_all, hide_on_failure;
    bool hidden;
    const char* links;
  } cases[] = {
      {"y passes then x fails, list all", "d y x", 0.5f, true, true, false, "(d: y)"},
      {"y passes, testing stops there", "d y x", 0.5f, false, true, false, "(d: y)"},
      {"x fails then y passes", "d x y", 0.5f, true, true, false, "(d: y)"},
      {"both pass, list all", "d x y", 0.1f, true, true, false, "(d: x y)"},
      {"both pass, first only", "d x y", 0.1f, false, true, false, "(d: x)"},
      {"all fail, shown", "d y x", 2.0f, true, false, false, ""},
      {"all fail, hidden", "d y x", 2.0f, true, true, true, ""},
  };
  for (const auto& c : cases) {
    Settings(c.threshold, c.list_all, c.hide_on_failure);
    std::string links = "untouched";
    bool hide = false;
    h->CheckOneRelation(Cluster(c.cluster), links, hide);
    EXPECT_EQ(hide, c.hidden) << c.name;
    EXPECT_EQ(links, c.links) << c.name;
  }
}

// Every partner of a fixed phrase lies in more of the main word's groups than it occurs: its
// table has a negative cell, counted as 0, and the check can pass. "alpha keep omega" and 17
// other words (20 tokens): alpha and omega are joint with keep 3 times in keep's 3 groups and
// occur once; with the span pair (0, 5) MI is log2(3 / (15 * 1 / 20)) = 2.
TEST(RelationChecks, PartnersOfAFixedPhrasePass) {
  TempDir dir;
  const std::string base = dir.file("phrase");
  BuildIndex(base,
             {Words("alpha keep omega"), Words("w01 w02 w03 w04 w05 w06 w07 w08 w09 w10 w11 w12 w13 w14 w15 w16 w17")});
  ASSERT_TRUE(Phase0(base, 5));
  ASSERT_TRUE(Phase1(base));
  auto h = Phase2(base, 0);
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "keep")}, false));
  TStrAndClusterDetailsList& L = *h->DetailedClusterList;
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.fBasedOnRec.WordnumAndFreq.freq, 3);
  EXPECT_EQ(L.JointFrequencyOf(WordNumber(*h, "alpha")), 3);
  EXPECT_EQ(h->IndexHandler->TotalTokensInIndex, 20);
  EXPECT_FLOAT_EQ(RelationshipComputation(rsMI, 3, 3, 1, 20, {0, 5}), 2.0f);
  h->checks = TBraidletMutualChecks{};
  TRelationCheckParts mi;
  mi.enabled = true;
  mi.threshold = 1.0f;
  SetRelationCheckEntry(&h->checks, rsMI, mi);
  h->checks.hide_on_failure = 1;
  h->checks.list_all_passing = 1;
  for (int i = 0; i < L.Count(); ++i) {
    std::string links;
    bool hide = true;
    h->CheckOneRelation(*L.Items(i), links, hide);
    const std::string text = L.Items(i)->data.cluster();
    EXPECT_FALSE(hide) << text;
    // The passing words in the order of the cluster's words.
    EXPECT_EQ(links, text.rfind("omega", 0) == 0 ? "(keep: omega alpha)" : "(keep: alpha omega)") << text;
  }
  // Above the score, every word fails and the braidlet is hidden.
  mi.threshold = 2.5f;
  SetRelationCheckEntry(&h->checks, rsMI, mi);
  std::string links;
  bool hide = false;
  h->CheckOneRelation(*L.Items(0), links, hide);
  EXPECT_TRUE(hide);
}

TEST_F(RelationTest, NoStatisticAndTheSearchWordFilter) {
  h->checks = TBraidletMutualChecks{};
  std::string links = "untouched";
  bool hide = true;
  h->CheckOneRelation(Cluster("d y x"), links, hide);
  EXPECT_FALSE(hide);
  EXPECT_EQ(links, "");
  // Search-word filter on: hidden when no search word is in the text, links untouched.
  h->checks.search_word_filter = 1;
  h->SetLookupSearchRec("zz q*");
  links = "untouched";
  h->CheckOneRelation(Cluster("d y x"), links, hide);
  EXPECT_TRUE(hide);
  EXPECT_EQ(links, "untouched");
  h->SetLookupSearchRec("zz y");
  h->CheckOneRelation(Cluster("d y x"), links, hide);
  EXPECT_FALSE(hide);
  EXPECT_EQ(links, "");
}

// A holder that opens another index knows that index's words and type details, not those of
// the index before.
TEST(HolderIndex, AnotherIndexGivesItsOwnWords) {
  TempDir dir;
  const std::string a = dir.file("a"), b = dir.file("b");
  BuildIndex(a, {Words("alpha beta gamma alpha beta alpha")});
  BuildIndex(b, {Words("delta epsilon zeta eta theta iota")});
  auto h = OpenHolder(a);
  const std::uint32_t beta = WordNumber(*h, "beta");
  EXPECT_EQ(h->CachedWordText(beta), "beta");
  EXPECT_EQ(h->TypeDetails(beta).freq, 2);
  h->StartAnIndexHandler(b, ifomReadOnly);
  ASSERT_TRUE(h->IndexHandler->LoadedTheFiles());
  EXPECT_EQ(h->CachedWordText(beta), h->WordFromWordnumber(beta));
  EXPECT_NE(h->CachedWordText(beta), "beta");
  EXPECT_LE(h->TypeDetails(beta).freq, 1);  // every word of b occurs once
}

}  // namespace

// A stop during the walk keeps the clusters of the groups merged before it: their places are
// the chain's first groups, each cluster's in chain order, also when a worker thread reads the
// groups ahead of the merging.
TEST(ClusterWalk, AStopKeepsTheGroupsBeforeIt) {
  TempDir dir;
  const std::string base = dir.file("synthetic");
  BuildIndex(base, SeededSyntheticCorpus());
  ASSERT_TRUE(Phase0(base, 5));
  ASSERT_TRUE(Phase1(base));
  auto h = Phase2(base, 0);
  ASSERT_TRUE(h);
  h->MainWords->DoASort(bl_frequency, 0x0409);
  const int word = 0;  // the word with most groups
  auto places_of_list = [&](bool& ascending) {
    std::vector<std::int64_t> all;
    ascending = true;
    const TStrAndClusterDetailsList& L = *h->DetailedClusterList;
    for (int i = 0; i < L.Count(); ++i) {
      const TClusterDetailsAtList* p = L.Items(i)->data.data_list();
      for (int k = 0; p && k < p->Count(); ++k) {
        if (k > 0 && p->Items(k) <= p->Items(k - 1)) ascending = false;
        all.push_back(p->Items(k));
      }
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  bool ascending = false;
  ASSERT_TRUE(h->BuildDetailedClusterlist({word}, false));
  const std::vector<std::int64_t> chain = places_of_list(ascending);
  ASSERT_GT(chain.size(), 100u);
  static int yields = 0, stop_at = 0;
  SetYieldInterval(0);
  SetYieldHook([] {
    if (++yields == stop_at) global_panic_state = 2;
  });
  for (const std::int32_t beside_from : {INT32_MAX, 0}) {
    h->cluster_walk = {beside_from, 7};  // many batches
    std::size_t kept_before = 0;
    // A stop one yield later keeps one group more: the walk stops at the next group.
    for (const int at : {2, 3, 40, 41, int(chain.size()) / 2}) {
      yields = 0;
      stop_at = at;
      h->BuildDetailedClusterlist({word}, false);
      global_panic_state = 0;
      const std::vector<std::int64_t> kept = places_of_list(ascending);
      SCOPED_TRACE(std::to_string(beside_from) + " " + std::to_string(at));
      EXPECT_TRUE(ascending);
      ASSERT_GT(kept.size(), 0u);
      ASSERT_LT(kept.size(), chain.size());
      EXPECT_TRUE(std::equal(kept.begin(), kept.end(), chain.begin()));
      if (at == 3 || at == 41) EXPECT_EQ(kept.size(), kept_before + 1);
      kept_before = kept.size();
    }
  }
  SetYieldHook(nullptr);
  SetYieldInterval(50);
}
