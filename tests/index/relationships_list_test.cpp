// The relationships list: the handler's own pair callback, the score tests, sorting, streams.
#include <gtest/gtest.h>

#include <cmath>

#include "index/index_test_util.h"
#include "index/relationships_list.h"
#include "platform/vx_statistics.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

// Each test gets a fresh index of two texts, 8 and 6 tokens long, opened read-only, with minimums
// of 1 and thresholds that no score here falls below. Types are numbered in the order met, so a is
// 0, b is 1, c is 2 and d is 3. Members are destroyed in reverse order, so their order matters:
// the handler goes first, then the holder it points to, and the directory last.
class Relations : public ::testing::Test {
 protected:
  void SetUp() override {
    base = dir.file("rel");
    vxtest::BuildIndex(base, {vxtest::ParseText("a b c a b d a b"), vxtest::ParseText("b a c c a b")}, holder);
    h = std::make_unique<TIndexHandler>(&holder, nullptr, base, ifomReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    auto& rel = h->IndexSettings.relation;
    rel.span = 2;
    rel.both_sides = 1;
    rel.stop_at = 0;
    rel.min_joint_freq = 1;
    rel.min_texts = 1;
    rel.min_word2_freq = 1;
    rel.any_rule = 0;
    rel.pairs_both_ways = 0;
    // With any_rule at 0 a pair must reach every threshold, so each one is put far below the
    // scores this corpus can give.
    for (float& t : rel.thresholds) t = -1e30f;
  }
  TRelationshipsList& list() { return *h->RelationshipsList(); }
  vxtest::TempDir dir;
  std::string base;
  TVXBaseHolder holder;
  std::unique_ptr<TIndexHandler> h;
};

}  // namespace

TEST_F(Relations, PassFillsSortedListWithScoresOfEveryPair) {
  h->ComputeMIAssociation(h->OwnPairCallback());
  ASSERT_GT(list().Count(), 0);
  EXPECT_TRUE(h->RelationshipsComputed);
  EXPECT_TRUE(list().fStateWord & 8);
  // Sorted by word 1, then by MI descending.
  for (int i = 1; i < list().Count(); ++i) {
    auto p = list().MIData(i - 1), q = list().MIData(i);
    int c = holder.CompareWords(p.word1, q.word1);
    EXPECT_LE(c, 0);
    if (c == 0) EXPECT_GE(p.scores[rsMI], q.scores[rsMI]);
  }
  // Both halves are 2, to match a relation span of 2 on both sides, and 14 is the corpus's token
  // count, 8 + 6. Dice is worked out afresh from the stored frequencies, so a record whose counts
  // and scores disagree fails.
  Tdouble_smallint_type span{2, 2};
  for (int i = 0; i < list().Count(); ++i) {
    auto d = list().MIData(i);
    EXPECT_FLOAT_EQ(d.scores[rsDice], RelationshipComputation(rsDice, d.joint_freq, d.freq1, d.freq2, 14, span));
    EXPECT_GE(d.gap, 1);
    EXPECT_EQ(h->PointerFromWordType(d.word1_number)->freq, d.freq1);
  }
}

TEST_F(Relations, ThresholdRulesBothWaysAndMinimumTexts) {
  auto& rel = h->IndexSettings.relation;
  for (float& t : rel.thresholds) t = 1e30f;
  h->ComputeMIAssociation(h->OwnPairCallback());
  EXPECT_EQ(list().Count(), 0);  // all rule, every score below
  rel.any_rule = 1;
  h->ComputeMIAssociation(h->OwnPairCallback());
  EXPECT_EQ(list().Count(), 0);  // any rule, none reaches
  // Dice is never negative, so -1 lets every pair pass on this one score while the other
  // thresholds stay out of reach. Under the all rule the list would still be empty.
  rel.thresholds[rsDice] = -1;
  h->ComputeMIAssociation(h->OwnPairCallback());
  const int one_way = list().Count();
  EXPECT_GT(one_way, 0);
  rel.pairs_both_ways = 1;
  h->ComputeMIAssociation(h->OwnPairCallback());
  // Exactly double, because each accepted pair is stored as found and once more swapped. It also
  // shows that a pass replaces the list: had the one_way pairs of the pass before stayed, there
  // would be three times one_way.
  EXPECT_EQ(list().Count(), 2 * one_way);
  bool found_swapped = false;
  for (int i = 0; i < list().Count(); ++i)
    for (int j = 0; j < list().Count(); ++j) {
      auto a = list().MIData(i), b = list().MIData(j);
      if (a.word1_number == b.word2_number && a.word2_number == b.word1_number && a.freq1 == b.freq2 &&
          a.scores[rsDice] == b.scores[rsDice] && a.joint_freq == b.joint_freq)
        found_swapped = true;
    }
  EXPECT_TRUE(found_swapped);
  // The corpus has only two texts, so no pair can occur in three. The minimum is a condition of
  // its own, which passing the any rule does not lift.
  rel.min_texts = 3;
  h->ComputeMIAssociation(h->OwnPairCallback());
  EXPECT_EQ(list().Count(), 0);
}

TEST_F(Relations, StreamRoundTripAndOlderForms) {
  h->ComputeMIAssociation(h->OwnPairCallback());
  ASSERT_GT(list().Count(), 0);
  TMemoryStream m;
  // Saving must write the current form and raise this field to 16, whatever number the list
  // carried before.
  list().fVersion = 14;
  ASSERT_TRUE(list().SaveToStream(m));
  EXPECT_EQ(list().fVersion, 16);
  EXPECT_EQ(m.Data()[0], 0xDC);
  EXPECT_EQ(m.Data()[3], 0xAB);
  TRelationshipsList back(&holder, h.get(), "", h->IndexSettings.relation, CurrentSignature(current_tool_var));
  m.SetPosition(0);
  ASSERT_TRUE(back.ReadFromStream(m));
  EXPECT_EQ(back.fSourceIndexFilename, h->Filename());
  ASSERT_EQ(back.Count(), list().Count());
  for (int i = 0; i < back.Count(); ++i) {
    auto a = back.MIData(i), b = list().MIData(i);
    // Compared byte for byte, so the stored scores must come back exactly, not just approximately.
    EXPECT_EQ(std::memcmp(&a, &b, kMutualInfoStoredSize), 0);
    EXPECT_EQ(a.word2_number, b.word2_number);
    EXPECT_EQ(back.Entry(i)->GetAWordAsString(3), list().Entry(i)->GetAWordAsString(3));
  }
  // These bytes are not the magic. Taken as the older form, the first four would be a
  // little-endian length of 0x04030201, over 67 million, with only four bytes left to read.
  TMemoryStream bad(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_THROW(back.ReadFromStream(bad), EStreamError);
  // The form before the magic: the name's 32-bit length comes first.
  TMemoryStream old;
  WriteAString(old, "C:\\corpus\\x");
  old.SetPosition(0);
  TRelationshipsList o(&holder, h.get(), "", h->IndexSettings.relation, CurrentSignature(current_tool_var));
  // The result is not checked, since the stream ends after the name and holds no list; only the
  // name has to arrive.
  o.ReadFromStream(old);
  EXPECT_EQ(o.fSourceIndexFilename, "C:\\corpus\\x");
}

TEST(RelationshipsColumns, SortKeysOfColumnsAndBestGap) {
  EXPECT_EQ(TRelationshipsList::TrueColumnToMISort(12), RelatSort_by_T_score);
  EXPECT_EQ(TRelationshipsList::TrueColumnToMISort(11), RelatSort_by_LogL_score);
  // Column 0 shows the row number and 25 lies past the 20 built-in columns, so neither names a
  // score and both fall back to word 1.
  EXPECT_EQ(TRelationshipsList::TrueColumnToMISort(0), RelatSort_by_word1);
  EXPECT_EQ(TRelationshipsList::TrueColumnToMISort(25), RelatSort_by_word1);
}

TEST_F(Relations, MostFrequentGapTakesTheSmallerOfTies) {
  TIndexCollocatesPairedRec w;
  w.word_type_number = 1;
  w.n_files = 1;
  // The index is the gap and slot 0 is unused: 3 joint occurrences at gap 1, then 5 each at gaps 2
  // and 3, 13 in all. The tie between 2 and 3 must give 2.
  w.gaps = {0, 3, 5, 5};
  w.joint_freqs = w.gaps;
  w.joint_freq_over_span = 13;
  // The callback's method is called directly, without a pass, so the list holds just this pair of
  // type 0 (a) with type 1 (b).
  h->MIIndexCollocateInfoAddToMIList(h.get(), 0, h->PointerFromWordType(0)->freq, w);
  ASSERT_EQ(list().Count(), 1);
  EXPECT_EQ(list().MIData(0).gap, 2);
  EXPECT_EQ(list().MIData(0).joint_freq, 13);
  EXPECT_EQ(Utf16ToUtf8(list().Entry(0)->GetAWordAsString(1)), "a");
  EXPECT_EQ(Utf16ToUtf8(list().Entry(0)->GetAWordAsString(3)), "b");
  EXPECT_NE(list().GetStatusbarDataAsString(0).find("a ("), std::string::npos);
  auto lines = list().DetailsOfCurrentSettings();
  EXPECT_GT(lines.size(), 11u);
}

TEST_F(Relations, CompleteResortTakesTheLocaleAndSortsByTheColumn) {
  h->ComputeMIAssociation(h->OwnPairCallback());
  ASSERT_GT(list().Count(), 2);
  const TLCID german = 0x0407;
  list().CompleteResort(german, 12);  // the T score column
  EXPECT_EQ(holder.LCID(), german);
  EXPECT_EQ(list().SortOfLevel(0), RelatSort_by_T_score);
  // The score now falls over the whole list, where the order after a pass restarts it at each new
  // word 1.
  for (int i = 1; i < list().Count(); ++i) EXPECT_GE(list().MIData(i - 1).scores[rsT], list().MIData(i).scores[rsT]);
}

TEST_F(Relations, GridCellsShowNumbersScoresWordsAndSets) {
  h->ComputeMIAssociation(h->OwnPairCallback());
  ASSERT_GT(list().Count(), 1);
  ASSERT_EQ(list().fGridHeadings.size(), 20u);
  EXPECT_EQ(Utf16ToUtf8(list().Heading(8).title), RelationshipAsString(rsMI));
  // Copied before the entry is altered below, so the expected numbers are those the pass stored.
  const TMutualInfo_recFeb2016 d = list().MIData(1);
  list().Entry(1)->SetAWordAsString(19, u"animals");
  list().Entry(1)->data.scores[rsZ] = std::nanf("");
  TGridHead computed;
  computed.title = u"computed";
  computed.extra_type = 0;
  list().fGridHeadings.push_back(computed);  // column 20
  // Added columns are counted from 1 and rows from 0, so column 20 at row 1 gives 100 * 1 + 1 =
  // 101, although column 0 shows that same row as 2.
  list().fOnParsedValue = [](int extra, int row) { return float(100 * extra + row); };
  auto cell = [&](int col) {
    int row = 1;
    return list().DrawgridDataRec(col, row, list().GridKind());
  };
  const struct {
    int col;
    float value;
    std::uint8_t display;
  } numbers[] = {{0, 2.0f, nd_whole},
                 {2, float(d.freq1), nd_whole},
                 {7, float(d.joint_freq), nd_whole},
                 {8, d.scores[rsMI], nd_decimals},
                 {13, d.scores[rsDice], nd_decimals},
                 {20, 101.0f, nd_whole}};
  for (const auto& n : numbers) {
    const TDrawgridDataRec c = cell(n.col);
    EXPECT_EQ(c.pending, pf_number) << n.col;
    EXPECT_EQ(c.number.value, n.value) << n.col;
    EXPECT_EQ(c.number.display_kind, n.display) << n.col;
    EXPECT_FALSE(c.not_applicable) << n.col;
  }
  EXPECT_EQ(cell(8).number.decimals, 3);
  EXPECT_TRUE(cell(9).not_applicable);  // a Z score that is not a number shows nothing
  EXPECT_EQ(cell(1).text, list().Entry(1)->GetAWordAsString(1));
  EXPECT_EQ(cell(3).text, list().Entry(1)->GetAWordAsString(3));
  EXPECT_EQ(cell(19).text, u"animals");
  // A word cell comes as finished text, while the number cells above are marked pf_number and
  // carry a value with its display kind.
  EXPECT_EQ(cell(1).pending, pf_none);
}

// The list base's word searches and alphabetical sort compare word 1, never word 2.
TEST(RelationshipsSearch, WordAndPositionSearchesLookAtWord1) {
  TVXBaseHolder holder;
  TRelationshipsList list(&holder, nullptr, "rel", TRelation_settings32{}, 0);
  // The second words are chosen to catch a search of the wrong side: "dog" is word 2 of rows 0 and
  // 1 but word 1 only of row 2, so the answer must be 2.
  for (auto [w1, w2] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"cat", u"dog"}, {u"Cattle", u"dog"}, {u"dog", u"cat"}, {u"bird", u"cat"}}) {
    TMutualInfo_recFeb2016 d{};
    d.word1 = holder.MakeWord(w1);
    d.word2 = holder.MakeWord(w2);
    list.Add(std::make_unique<TRelationshipEntry>(&list, d));
  }
  struct Case {
    std::u16string word;
    int case_sensitivity;
    // Both set means the whole word, one alone a beginning or an ending, and neither a match
    // anywhere: "ir" is found inside "bird", "tle" at the end of "Cattle".
    bool at_start, at_end;
    int word_found, pos_found;  // Find_WordStr, Find_PosWord from row 0
  };
  const Case cases[] = {
      {u"dog", 0, true, true, 2, 2},    {u"DOG", 0, true, true, 2, 2},      {u"DOG", 1, true, true, -1, -1},
      {u"cat", 0, true, false, 0, 0},   {u"tle", 0, false, true, -1, 1},    {u"ir", 0, false, false, -1, 3},
      {u"Cattle", 1, true, true, 1, 1}, {u"fish", 0, false, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.word));
    EXPECT_EQ(list.Find_WordStr(c.word, c.case_sensitivity), c.word_found);
    EXPECT_EQ(list.Find_PosWord(c.word, c.case_sensitivity, c.at_start, c.at_end, false, 0), c.pos_found);
  }
  EXPECT_EQ(list.Find_PosWord(u"cat", 0, true, false, false, 1), 1);  // from row 1 on
  list.DoAlphabeticalAscendingSort();
  std::vector<std::u16string> order;
  for (int i = 0; i < list.Count(); ++i) order.push_back(list.Entry(i)->GetAWordAsString(1));
  // Case does not decide the order here; by plain code units "Cattle" would come before "bird".
  EXPECT_EQ(order, (std::vector<std::u16string>{u"bird", u"cat", u"Cattle", u"dog"}));
}
