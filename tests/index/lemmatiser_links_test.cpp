// The word lists joined to the program: the controller's load and clear commands, the list
// framework's traversals, and the stop list in a word index's word-pair pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "framework/work_base.h"
#include "framework/work_derived.h"
#include "index/index_test_util.h"
#include "index/lemmatiser_links.h"
#include "index/relationships_list.h"
#include "platform/tarnbuf.h"
#include "platform/vx_lemmatiser.h"
#include "shell/vendra_minimal.h"

using namespace vx;

namespace {

// The lists, their filenames, the loaded flags, the hooks and the index settings are shared by the
// whole process. Each test therefore starts with cleared lists and freshly installed links, and
// TearDown undoes both and restores the saved settings, so that no test sees another's lists.
class LemmatiserLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearAllLemmatiserLists();
    Global_stopLemmaMatchLoaded = {};
    InstallLemmatiserLinks();
    GetVocabrollIndexSettings(saved_settings);
  }
  void TearDown() override {
    SetVocabrollIndexSettings(saved_settings);
    for (int n = 0; n < kLemmatiserListCount; ++n) SetLemmaMatchStopFilename(current_tool_var, n, "");
    ClearAllLemmatiserLists();
    Global_stopLemmaMatchLoaded = {};
    Lemmatiser() = TLemmatiserLink{};
    DefaultStopListFound = nullptr;
    ControllerCommandHooks = {};
  }
  // Sends a code through the controller's message handler, so the tests cover the dispatch as well
  // as the loading. Of the codes used below, 234 loads the lemma list, 238 loads the stop list and
  // 239 clears it.
  void command(int code) {
    TDecodedMessage d;
    HandleControllerCommand({kMsgCommand, MakeCommandWord(std::uint16_t(code), kToolController), 1}, d);
  }
  // The base words of a word-pair pass over the index, folded.
  std::set<std::u16string> base_words(TIndexHandler& h) {
    // The callback can run several times for one base, once per collocate, and a set merges these.
    // Folding also merges "The" with "the", which may be separate word types in the index.
    std::set<std::u16string> out;
    h.ComputeMIAssociation([&](TIndexHandler* ih, std::uint32_t b, std::int32_t, TIndexCollocatesPairedRec&) {
      out.insert(LemmatiserFold(ih->WordText16(ih->WordFromWordType(b))));
    });
    return out;
  }
  vxtest::TempDir dir;
  TVocabroll_index_settings_rec saved_settings{};
};

}  // namespace

TEST_F(LemmatiserLinks, ControllerCommandsLoadAndClearTheNamedList) {
  const std::string stop = dir.file("stop.txt");
  vxtest::WriteText(stop, "the\nof\n");
  SetLemmaMatchStopFilename(current_tool_var, kStopList, stop);
  command(238);
  // The flags are indexed by list: slot 2 belongs to the stop list, and slot 0, checked further
  // down, to the lemma list.
  EXPECT_TRUE(Global_stopLemmaMatchLoaded[2]);
  EXPECT_EQ(FoundInTheList(current_tool_var, u"THE", kStopList), 1);

  // A reload from a file that has gone keeps the list, and it still counts as loaded.
  std::filesystem::remove(stop);
  EXPECT_FALSE(LoadWordListOnRequest(kStopList));
  EXPECT_TRUE(Global_stopLemmaMatchLoaded[2]);
  EXPECT_EQ(FoundInTheList(current_tool_var, u"of", kStopList), 1);

  command(239);
  EXPECT_FALSE(Global_stopLemmaMatchLoaded[2]);
  EXPECT_EQ(ListEntries(current_tool_var, kStopList), 0);

  // No file named: nothing is loaded.
  command(234);
  EXPECT_FALSE(Global_stopLemmaMatchLoaded[0]);
  EXPECT_NE(WordListLoadFailure().find("no file is named"), std::string::npos);

  // The loading option makes the list case-sensitive.
  const std::string lemmas = dir.file("lemmas.txt");
  vxtest::WriteText(lemmas, "Go -> Went\n");
  SetLemmaMatchStopFilename(current_tool_var, kLemmaList, lemmas);
  // The option takes effect when a list is loaded. It is set to 1 before command 234 and back to 0
  // straight after, yet the list must stay case-sensitive, so the checks below look at the rule
  // kept with the list and not at the current option. TearDown does not reset this option.
  TarnbufSetInt("word_list_loading_option", current_tool_var, kLemmaList, 1);
  EXPECT_TRUE(ListLoadingOption(kLemmaList, current_tool_var));
  EXPECT_FALSE(ListLoadingOption(kRelationMatchList, current_tool_var));
  command(234);
  TarnbufSetInt("word_list_loading_option", current_tool_var, kLemmaList, 0);
  EXPECT_TRUE(Global_stopLemmaMatchLoaded[0]);
  EXPECT_TRUE(ListIsCaseSensitive(current_tool_var, kLemmaList));
  EXPECT_EQ(FoundInTheList(current_tool_var, u"went", kLemmaList), 0);
  EXPECT_EQ(FoundInTheList(current_tool_var, u"Went", kLemmaList), 1);
}

TEST_F(LemmatiserLinks, ALoadStoppedByTheStopLevelKeepsThePreviousList) {
  const std::string stop = dir.file("stop.txt");
  vxtest::WriteText(stop, "the\n");
  SetLemmaMatchStopFilename(current_tool_var, kStopList, stop);
  ASSERT_TRUE(LoadWordListOnRequest(kStopList));
  std::string big;
  // 2000 distinct words, w0 to w1999, which is the count the last load must report.
  for (int i = 0; i < 2000; ++i) big += "w" + std::to_string(i) + "\n";
  vxtest::WriteText(stop, big);
  // The level is a global that TearDown leaves alone, so it must go back to 0 here or later loads
  // would be stopped too.
  global_panic_state = 2;
  EXPECT_FALSE(LoadWordListOnRequest(kStopList));
  global_panic_state = 0;
  // Finding "the" but not "w1" shows that the stopped load neither emptied the old list nor left
  // part of the new one in it.
  EXPECT_EQ(FoundInTheList(current_tool_var, u"the", kStopList), 1);
  EXPECT_EQ(FoundInTheList(current_tool_var, u"w1", kStopList), 0);
  ASSERT_TRUE(LoadWordListOnRequest(kStopList));
  EXPECT_EQ(ListEntries(current_tool_var, kStopList), 2000);
}

TEST_F(LemmatiserLinks, FrameworkTraversalsSeeTheLoadedLists) {
  ASSERT_EQ(LoadedOneFromText(current_tool_var, "go -> went\n", "l", kLemmaList, {}, {}, 0, false), 1);
  ASSERT_EQ(LoadedOneFromText(current_tool_var, "x*\n", "m", kMatchList, {}, {}, 0, false), 1);
  ASSERT_EQ(LoadedOneFromText(current_tool_var, "the\n", "s", kStopList, {}, {}, 0, false), 1);
  std::u16string pair, match, stop;
  // The traversal hands over the word form first and its headword second, so "go -> went" arrives
  // as "went>go".
  Lemmatiser().TraverseLemmasDoing(current_tool_var, [&](const void* v, const char16_t* h, int, bool, bool, int, int) {
    pair = std::u16string(static_cast<const char16_t*>(v)) + u">" + h;
  });
  Lemmatiser().TraverseMatchesDoing(
      current_tool_var, [&](const void* w, int, bool, bool, int, int) { match = static_cast<const char16_t*>(w); });
  Lemmatiser().TraverseStopsDoing(
      current_tool_var, [&](const void* w, int, bool, bool, int, int) { stop = static_cast<const char16_t*>(w); });
  EXPECT_EQ(pair, u"went>go");
  EXPECT_EQ(match, u"x*");
  EXPECT_EQ(stop, u"the");
}

TEST_F(LemmatiserLinks, WordPairPassLeavesOutStopListedWords) {
  const std::string base = dir.file("corpus");
  TVXBaseHolder holder;
  vxtest::BuildIndex(base,
                     {vxtest::ParseText("The cat sat on the mat"), vxtest::ParseText("the dog and a cat"),
                      vxtest::ParseText("A cat of the house")},
                     holder);
  const std::string stop = dir.file("stop.txt");
  // The file mixes cases, as the texts do ("The", "the", "A", "a"), so leaving these words out
  // depends on folded comparison.
  vxtest::WriteText(stop, "the\nA\n");
  SetLemmaMatchStopFilename(current_tool_var, kStopList, stop);
  ASSERT_TRUE(LoadWordListOnRequest(kStopList));

  // Each pass starts from the saved settings and changes one flag, so a difference between two
  // results comes from the stop list. The flag goes into the shared settings before the handler is
  // constructed; the span and the sides are set on the handler itself.
  auto pass = [&](bool use_stoplist) {
    TVocabroll_index_settings_rec rec = saved_settings;
    rec.cluster.use_stoplist = use_stoplist ? 1 : 0;
    SetVocabrollIndexSettings(rec);
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    EXPECT_TRUE(h.LoadedTheFiles());
    // The lookup is attached to the handler even when the flag is off; the flag alone decides
    // whether words are left out.
    EXPECT_TRUE(bool(h.StopListFound));
    h.IndexSettings.relation.span = 2;
    h.IndexSettings.relation.both_sides = 1;
    return base_words(h);
  };
  // The pass without the stop list shows that "the" and "a" do occur as bases; without it, their
  // absence later would prove nothing.
  const std::set<std::u16string> all = pass(false);
  EXPECT_TRUE(all.count(u"the"));
  EXPECT_TRUE(all.count(u"a"));
  const std::set<std::u16string> kept = pass(true);
  EXPECT_FALSE(kept.count(u"the"));
  EXPECT_FALSE(kept.count(u"a"));
  // Comparing with the full set less these two words also catches a pass that drops other bases
  // along with them.
  std::set<std::u16string> want = all;
  want.erase(u"the");
  want.erase(u"a");
  EXPECT_EQ(kept, want);

  // After the stop list is cleared the flag has nothing to leave out.
  ControllerCommandHooks.clear_word_list(current_tool_var, kStopList);
  EXPECT_EQ(pass(true), all);
}

TEST_F(LemmatiserLinks, RelationPairsWithAStopListedCollocateAreDropped) {
  const std::string base = dir.file("rel");
  TVXBaseHolder holder;
  vxtest::BuildIndex(base, {vxtest::ParseText("red the car red car the red car")}, holder);
  ASSERT_EQ(LoadedOneFromText(current_tool_var, "THE\n", "s", kStopList, {}, {}, 0, false), 1);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  auto& rel = h.IndexSettings.relation;
  rel.span = 2;
  rel.both_sides = 1;
  rel.stop_at = 0;
  // Minimum counts of 1 and thresholds of -1e30 keep pairs from this eight-word text from being
  // dropped as too rare or too weak, so the stop list is what removes them.
  rel.min_joint_freq = 1;
  rel.min_texts = 1;
  rel.min_word2_freq = 1;
  rel.any_rule = 0;
  rel.pairs_both_ways = 0;
  for (float& t : rel.thresholds) t = -1e30f;
  rel.stoplist_mode = 2;  // test the collocate
  // The handler's own callback collects the pairs in the relationships list that is read next.
  h.ComputeMIAssociation(h.OwnPairCallback());
  TRelationshipsList& list = *h.RelationshipsList();
  ASSERT_GT(list.Count(), 0);
  bool saw_the_as_base = false;
  for (int i = 0; i < list.Count(); ++i) {
    auto d = list.MIData(i);
    // word1 is the base of a pair and word2 its collocate, so "the" may appear as word1 but not as
    // word2.
    EXPECT_NE(LemmatiserFold(h.WordText16(h.WordFromWordType(d.word2_number))), u"the");
    if (LemmatiserFold(h.WordText16(h.WordFromWordType(d.word1_number))) == u"the") saw_the_as_base = true;
  }
  EXPECT_TRUE(saw_the_as_base);  // mode 2 tests only the collocate
  EXPECT_GT(h.stoplist_MI_words_found, 0);
}
