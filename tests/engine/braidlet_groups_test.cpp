// Phases 0 and 1 on small indexes: pair records, groups from places and spans, the group
// index, and what a failed or stopped phase leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "engine_test_util.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"

using namespace vx;
using namespace vxtest;

namespace {

class GroupsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.file("corpus");
  void SetUp() override { BuildIndex(base, SmallCorpus()); }
  std::uint32_t Num(const std::string& w) {
    auto h = OpenHolder(base);
    return WordNumber(*h, w);
  }
  std::vector<Group> Groups(bool& end) { return ReadGroups(base + ".base_pairs", end); }
  // Rewrites the span field of the .base_pairs header (0: none kept, as in files of earlier
  // builds).
  void RecordSpan(std::uint32_t field) {
    std::vector<std::uint8_t> b = ReadAll(base + ".base_pairs");
    std::memcpy(b.data() + 4, &field, 4);
    WriteAll(base + ".base_pairs", b);
  }
};

TEST_F(GroupsTest, GroupsFromPlacesAndSpans) {
  struct Case {
    const char* name;
    std::vector<FakePair> pairs;
    int span;
    std::vector<std::pair<std::int32_t, std::vector<std::string>>> groups;  // place, other words
  } cases[] = {
      {"a run within the span, one place left alone",
       {{"w", "a", {10, 15}}, {"w", "b", {12}}, {"w", "c", {30}}},
       5,
       {{10, {"a", "b"}}}},
      {"just outside the span", {{"w", "a", {10}}, {"w", "b", {16}}}, 5, {}},
      {"just inside the span", {{"w", "a", {10}}, {"w", "b", {16}}}, 6, {{10, {"a", "b"}}}},
      {"a single collocate never groups", {{"w", "a", {1, 2, 3, 4}}}, 5, {}},
      {"the next anchor is the first place after a run",
       {{"w", "a", {1, 20}}, {"w", "b", {3, 22, 40}}, {"w", "c", {6, 24}}},
       4,
       {{1, {"a", "b"}}, {20, {"a", "b", "c"}}}},
      // The second text starts at place 31: a run ends before it, and the next starts there.
      {"a run ends at the end of its text",
       {{"w", "a", {29}}, {"w", "b", {30, 32}}, {"w", "c", {31}}},
       5,
       {{29, {"a", "b"}}, {31, {"c", "b"}}}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Phase0With(base, c.pairs, c.span)) << c.name;
    ASSERT_TRUE(Phase1(base) || c.groups.empty()) << c.name;
    bool end = false;
    std::vector<Group> g = Groups(end);
    EXPECT_TRUE(end) << c.name;
    ASSERT_EQ(g.size(), c.groups.size()) << c.name;
    for (std::size_t k = 0; k < g.size(); ++k) {
      EXPECT_EQ(g[k].base, Num("w")) << c.name;
      EXPECT_EQ(g[k].place, c.groups[k].first) << c.name;
      std::vector<std::int32_t> want;
      for (const auto& w : c.groups[k].second) want.push_back(std::int32_t(Num(w)));
      EXPECT_EQ(g[k].others, want) << c.name;
    }
  }
}

// Through the word-pair pass: the last places of the first text and the first of the second
// lie within the span of each other, and no group holds words of both texts.
TEST(GroupsOfTexts, NoGroupHoldsWordsOfTwoTexts) {
  TempDir dir;
  const std::string base = dir.file("two");
  const std::vector<Text> texts = {Words("k a b k c d"), Words("e f k g h k")};
  BuildIndex(base, texts);
  ASSERT_TRUE(Phase0(base, 5));
  ASSERT_TRUE(Phase1(base));
  auto h = OpenHolder(base);
  const std::int32_t second = std::int32_t(texts[0].size());
  const auto text_of = [&](std::int32_t place) { return place < second ? 0 : 1; };
  bool end = false;
  const std::vector<Group> groups = ReadGroups(base + ".base_pairs", end);
  ASSERT_TRUE(end);
  int of_k = 0;
  for (const Group& g : groups) {
    const Text& own = texts[std::size_t(text_of(g.place))];
    std::vector<std::string> words{h->WordFromWordnumber(g.base)};
    for (std::int32_t o : g.others) words.push_back(h->WordFromWordnumber(std::uint32_t(o)));
    for (const std::string& w : words)
      EXPECT_NE(std::find(own.begin(), own.end(), w), own.end()) << w << " in the group at " << g.place;
    of_k += words[0] == "k";
  }
  // k's collocates lie at 1, 2, 4, 5 and at 6, 7, 9, 10: one group in each text.
  EXPECT_EQ(of_k, 2);
}

TEST_F(GroupsTest, LastBaseWordWithOnePairMakesNoGroup) {
  std::uint32_t na = Num("p"), nb = Num("q");
  std::string lo = na < nb ? "p" : "q", hi = na < nb ? "q" : "p";
  // hi comes last in the sorted pair list and has one pair only; its places lie among lo's.
  ASSERT_TRUE(Phase0With(base, {{hi, "a", {11, 12}}, {lo, "a", {10}}, {lo, "b", {13}}}));
  ASSERT_TRUE(Phase1(base));
  bool end = false;
  std::vector<Group> g = Groups(end);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].base, Num(lo));
  EXPECT_EQ(g[0].others, (std::vector<std::int32_t>{std::int32_t(Num("a")), std::int32_t(Num("b"))}));
}

TEST_F(GroupsTest, PairFilesAndMinimumTexts) {
  // Pairs met in fewer texts than the minimum are not written; the default minimum is 1, so
  // n_files 0 is dropped and 1 kept.
  // Phase 0 stages its files for phase 1.
  ASSERT_TRUE(Phase0With(base, {{"w", "a", {1}, 0}, {"w", "b", {2}, 1}, {"x", "c", {5}, 2}}));
  std::vector<std::uint8_t> bp = ReadAll(base + ".base_pairs.staged");
  std::vector<std::uint8_t> bi = ReadAll(base + ".base_index.staged");
  std::int32_t count;
  std::memcpy(&count, bp.data() + 57, 4);
  EXPECT_EQ(count, 2);
  // Two 20-byte records, two sentinels, then the notes.
  ASSERT_GT(bi.size(), 80u);
  std::int32_t n;
  std::int64_t p1, s1, s2;
  std::memcpy(&n, bi.data(), 4);
  std::memcpy(&p1, bi.data() + 12, 8);
  std::memcpy(&s1, bi.data() + 40 + 12, 8);
  std::memcpy(&s2, bi.data() + 60 + 12, 8);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(p1, 61);
  EXPECT_EQ(s1, std::int64_t(bp.size()));  // the end of the pair records
  EXPECT_EQ(s2, 60);                       // the size of .base_index before sentinel 2
  std::int32_t marker;
  std::memcpy(&marker, bp.data() + 61, 4);
  EXPECT_EQ(marker, 0xFEDC);
  // No pair at all: the files stay as created and the result is still True.
  ASSERT_TRUE(Phase0With(base, {}));
  EXPECT_EQ(ReadAll(base + ".base_pairs.staged").size(), 61u);
  EXPECT_TRUE(ReadAll(base + ".base_index.staged").empty());
  auto h = OpenHolder(base);
  h->SelectPairsFor(1);
  EXPECT_EQ(h->BasePairsCount(), 0);
  EXPECT_FALSE(h->BuildTheTriads());
}

TEST_F(GroupsTest, GroupIndexSlotsChainsAndSize) {
  // Groups {base a, others b, c} and {base b, others a}.
  ASSERT_TRUE(Phase0With(base, {{"a", "b", {10}}, {"a", "c", {11}}, {"b", "a", {30}}, {"b", "x", {30}}}));
  ASSERT_TRUE(Phase1(base));
  bool end = false;
  std::vector<Group> g = Groups(end);
  ASSERT_EQ(g.size(), 2u);
  auto h = OpenHolder(base);
  ASSERT_GT(h->BasePairsCount(), 0);
  ASSERT_TRUE(h->ReadyToShow());
  const int n = h->ReadWordCount();
  EXPECT_EQ(n, 4);  // a, b, c and x: every word of the pairs has a slot
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> chains;
  std::int64_t nodes = 0;
  for (int s = 0; s < n; ++s) {
    TWordAndPlaceInBPI r = h->GetIndexABLFileWordAndPlaceInBPI(s);
    std::string w = h->WordFromWordnumber(r.word_start_and_freq.wordAndFreq.word);
    std::vector<std::int64_t> chain;
    std::int64_t at = r.word_start_and_freq.start;
    std::vector<std::uint8_t> bl = ReadAll(base + ".base_index_bl");
    while (at != kNoBPIPosition) {
      TPlaceInBPI node;
      std::memcpy(&node, bl.data() + at, 16);
      chain.push_back(node.details_at);
      at = node.next;
    }
    EXPECT_EQ(int(chain.size()), r.word_start_and_freq.wordAndFreq.freq) << w;
    nodes += std::int64_t(chain.size());
    chains.push_back({w, chain});
  }
  // Slots in alphabetical order; a and b in both groups, c in the first only.
  ASSERT_EQ(chains.size(), 4u);
  EXPECT_EQ(chains[0], (std::pair<std::string, std::vector<std::int64_t>>{"a", {g[0].pos, g[1].pos}}));
  EXPECT_EQ(chains[1], (std::pair<std::string, std::vector<std::int64_t>>{"b", {g[0].pos, g[1].pos}}));
  EXPECT_EQ(chains[2], (std::pair<std::string, std::vector<std::int64_t>>{"c", {g[0].pos}}));
  EXPECT_EQ(chains[3].first, "x");
  EXPECT_EQ(std::int64_t(ReadAll(base + ".base_index_bl").size()), 256 + 16 * n + 16 * nodes);
}

TEST_F(GroupsTest, SlotsFollowTheWordsNotTheirNumbers) {
  // z is numbered before p and q (it comes first in the corpus) but sorts after them.
  ASSERT_LT(Num("z"), Num("p"));
  ASSERT_TRUE(Phase0With(base, {{"z", "q", {10}}, {"z", "p", {11}}}));
  ASSERT_TRUE(Phase1(base));
  auto h = OpenHolder(base);
  h->BasePairsCount();
  ASSERT_EQ(h->ReadWordCount(), 3);
  std::vector<std::string> order;
  for (int s = 0; s < 3; ++s) order.push_back(h->GetSlotWordRec(s).str);
  EXPECT_EQ(order, (std::vector<std::string>{"p", "q", "z"}));
}

// The notes end with the settings the pairs were made with: the user's (span 4), not those
// the index stores (span 5).
TEST_F(GroupsTest, NotesEndWithTheFiveSettingsLines) {
  ASSERT_TRUE(Phase0With(base, {{"w", "a", {10}}, {"w", "b", {11}}}, 4));
  ASSERT_TRUE(Phase1(base));
  auto h = Phase2(base, 0);
  ASSERT_TRUE(h);
  const auto& notes = h->MainNotes();
  ASSERT_GE(notes.Count(), 5);
  const std::vector<std::string> starts = {"\tMinimum frequency", "\tMinimum texts", "\tSpan", "\tStop at",
                                           "\tExcluding"};
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(notes[notes.Count() - 5 + k].rfind(starts[std::size_t(k)], 0), 0u) << notes[notes.Count() - 5 + k];
  EXPECT_EQ(notes[notes.Count() - 3], "\tSpan: 4");
}

// Phase 1 again writes its groups over those of the run before, whether they take more room or
// less, and replaces the group index.
// The word-pair pass hands phase 0 each base word's pairs in one block; the files are those of
// the same pairs taken one by one, also when a minimum of texts leaves some out.
TEST(PairsInBlocks, WriteTheFilesOfThePairsOneByOne) {
  TempDir dir;
  const std::string base = dir.file("blocks");
  BuildIndex(base, SeededSyntheticCorpus());
  for (int min_texts : {1, 3}) {
    // The staged pairs, and the pair records and sentinels of the staged index (its notes
    // carry the time).
    auto staged = [&](bool in_blocks) {
      auto h = OpenHolder(base);
      TVocabroll_index_settings_rec s = GetVocabrollIndexSettings();
      s.relation.span = 5;
      s.relation.min_texts = min_texts;
      SetVocabrollIndexSettings(s);
      const bool ok = in_blocks ? h->StartBuildingIndexPairs()
                                : h->StartBuildingIndexPairsWith([&](const TOnSetOfIndexCollocateTokensHandler& cb) {
                                    h->IndexHandler->ComputeMIAssociation(cb);
                                  });
      EXPECT_TRUE(ok);
      std::vector<std::uint8_t> pairs = ReadAll(base + ".base_pairs.staged");
      std::vector<std::uint8_t> index = ReadAll(base + ".base_index.staged");
      std::int32_t count = 0;
      std::memcpy(&count, pairs.data() + 57, 4);
      index.resize(std::min(index.size(), std::size_t(count + 2) * 20));
      return std::make_tuple(count, pairs, index);
    };
    const auto blocks = staged(true);
    SCOPED_TRACE(min_texts);
    EXPECT_GT(std::get<0>(blocks), 1000);
    EXPECT_TRUE(blocks == staged(false));
  }
}

TEST_F(GroupsTest, PhaseOneTwiceGivesIdenticalFiles) {
  ASSERT_TRUE(Phase0(base, 3));
  ASSERT_TRUE(Phase1(base));
  auto bp1 = ReadAll(base + ".base_pairs"), bl1 = ReadAll(base + ".base_index_bl");
  ASSERT_TRUE(Phase1(base));
  EXPECT_EQ(ReadAll(base + ".base_pairs"), bp1);
  EXPECT_EQ(ReadAll(base + ".base_index_bl"), bl1);
  // The same pairs grouped with a shorter span (as if counted with it).
  RecordSpan(kPairsSpanMark | 1);
  ASSERT_TRUE(Phase1(base));
  auto bp_short = ReadAll(base + ".base_pairs"), bl_short = ReadAll(base + ".base_index_bl");
  ASSERT_NE(bp_short.size(), bp1.size());
  RecordSpan(kPairsSpanMark | 3);
  ASSERT_TRUE(Phase1(base));
  EXPECT_EQ(ReadAll(base + ".base_pairs"), bp1);
  EXPECT_EQ(ReadAll(base + ".base_index_bl"), bl1);
  RecordSpan(kPairsSpanMark | 1);
  ASSERT_TRUE(Phase1(base));
  EXPECT_EQ(ReadAll(base + ".base_pairs"), bp_short);
  EXPECT_EQ(ReadAll(base + ".base_index_bl"), bl_short);
  RecordSpan(kPairsSpanMark | 3);
  ASSERT_TRUE(Phase1(base));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".partial"), std::string::npos) << e.path();
  auto h = OpenHolder(base);
  h->BasePairsCount();
  EXPECT_TRUE(h->ReadyToShow());
}

// Phase 1 groups with the span the pairs were counted with, whatever the settings say since;
// files of earlier builds, which keep no span, were counted with the span the index stores.
TEST_F(GroupsTest, PhaseOneTakesTheSpanOfThePairs) {
  ASSERT_TRUE(Phase0(base, 3));
  std::uint32_t field;
  std::memcpy(&field, ReadAll(base + ".base_pairs.staged").data() + 4, 4);
  EXPECT_EQ(field, kPairsSpanMark | 3);
  ASSERT_TRUE(Phase1(base));
  const auto groups3 = ReadAll(base + ".base_pairs");
  TVocabroll_index_settings_rec s = GetVocabrollIndexSettings();
  s.relation.span = 7;
  SetVocabrollIndexSettings(s);
  {
    auto h = OpenHolder(base);
    h->IndexHandler->ResetTheSettingsFromDuvovar();  // as a settings refresh of the window does
    ASSERT_EQ(h->IndexHandler->IndexSettings.relation.span, 7);
    ASSERT_TRUE(h->BuildTheTriads());
    ASSERT_TRUE(h->ConstructReferences());
  }
  EXPECT_EQ(ReadAll(base + ".base_pairs"), groups3);
  {
    auto h = OpenHolder(base);
    h->IndexHandler->ResetTheSettingsFromDuvovar();
    EXPECT_EQ(h->PairsSpan(), 3);  // what a concordance request of the result steps back
  }
  // No span kept: the index's own (5, as it was built), also after a settings refresh.
  RecordSpan(kPairsSpanMark | 5);
  ASSERT_TRUE(Phase1(base));
  const auto groups5 = ReadAll(base + ".base_pairs");
  ASSERT_NE(groups5, groups3);
  RecordSpan(0);
  {
    auto h = OpenHolder(base);
    h->IndexHandler->ResetTheSettingsFromDuvovar();
    EXPECT_EQ(h->PairsSpan(), 5);
    ASSERT_TRUE(h->BuildTheTriads());
    ASSERT_TRUE(h->ConstructReferences());
  }
  auto got = ReadAll(base + ".base_pairs");
  field = kPairsSpanMark | 5;
  std::memcpy(got.data() + 4, &field, 4);  // the header's span field aside, the same file
  EXPECT_EQ(got, groups5);
}

TEST_F(GroupsTest, NoGroupAtAllStillSucceeds) {
  ASSERT_TRUE(Phase0With(base, {{"w", "a", {1}}, {"x", "b", {2}}}));
  ASSERT_TRUE(Phase1(base));
  auto h = OpenHolder(base);
  h->BasePairsCount();
  ASSERT_EQ(h->ReadWordCount(), 4);
  for (int s = 0; s < 4; ++s) {
    TWordAndPlaceInBPI r = h->GetIndexABLFileWordAndPlaceInBPI(s);
    EXPECT_EQ(r.word_start_and_freq.wordAndFreq.freq, 0);
    EXPECT_EQ(r.word_start_and_freq.start, kNoBPIPosition);
  }
}

}  // namespace
