// The cluster computation against a plain count of the word sequences.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "framework/stats_unit.h"
#include "index/index_test_util.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

// A cluster as delivered or counted: the tree it came from, its words.
using Key = std::pair<int, std::string>;
// Frequency and text count of one cluster. The default of 0 matters: computed() takes a frequency
// other than 0 to mean that the cluster has been delivered before.
struct Figures {
  int freq = 0;
  int texts = 0;
  bool operator==(const Figures&) const = default;
};
using Clusters = std::map<Key, Figures>;

// One case for both the plain count and the index. The constructor allows short positional lists:
// {3, 3, 2, 2} means sizes 3 to 3, stop at 2, minimum frequency 2, and the rest by default.
struct Settings {
  Settings(int lo, int hi, int stop, int freq = 1, int texts = 1, bool each_text = false, std::string word = {})
      : min(lo),
        max(hi),
        stop_at(stop),
        min_freq(freq),
        min_texts(texts),
        per_text(each_text),
        selected(std::move(word)) {}
  int min, max, stop_at, min_freq, min_texts;
  bool per_text;
  std::string selected;  // a selected base word, or all words
};

// Whether the flags of a token (as the index stores them) end a unit for clusters.
bool boundary(int f, int kind) {
  // Flags of 8 and up mark the end of a text and stop a cluster for every kind. Otherwise the kind
  // sets the threshold: flags 3 end a unit for kinds 1 and 2, but not for kinds 3 to 5, which need
  // at least 4. Kind 0 leaves just the text end.
  if (f >= 8) return true;
  if (kind == 1) return f >= 1;
  if (kind == 2) return f >= 2;
  if (kind >= 3 && kind <= 5) return f >= 4;
  return false;
}

// Every sequence of the corpus, counted plainly.
Clusters plain_count(const std::vector<vxtest::Text>& texts, const Settings& s) {
  struct Tok {
    std::string word;
    int flags, text;
  };
  std::vector<Tok> all;
  std::map<std::string, int> freq;
  for (std::size_t t = 0; t < texts.size(); ++t)
    for (std::size_t i = 0; i < texts[t].size(); ++i) {
      // The last token of a text gets 8 in place of its own flags, so no sequence can run on into
      // the next text.
      int f = i + 1 == texts[t].size() ? 8 : texts[t][i].flags;
      all.push_back({texts[t][i].word, f, int(t) + 1});
      ++freq[texts[t][i].word];
    }
  std::map<Key, std::pair<int, std::set<int>>> counts;
  for (std::size_t i = 0; i < all.size(); ++i)
    for (int n = s.min; n <= s.max && i + std::size_t(n) <= all.size(); ++n) {
      // Texts lie one after the other in the list, so comparing the first and last token is enough
      // to know that the whole sequence is in one text.
      bool ok = all[i + std::size_t(n) - 1].text == all[i].text;
      bool has_selected = s.selected.empty();
      std::string text;
      for (int k = 0; k < n && ok; ++k) {
        const Tok& tok = all[i + std::size_t(k)];
        // The last token is exempt: a cluster may end on a unit end but not run across it.
        if (k + 1 < n && boundary(tok.flags, s.stop_at)) ok = false;
        // A yes or no rather than a count, so that a sequence with the selected word twice is
        // still counted once.
        if (tok.word == s.selected) has_selected = true;
        text += (k ? " " : "") + tok.word;
      }
      // Without a selection a sequence belongs to its first word, which must be a base word.
      if (!ok || !has_selected || (s.selected.empty() && freq[all[i].word] < s.min_freq)) continue;
      // Trees are numbered from 0 and texts from 1, hence the minus 1. Without per_text everything
      // goes to tree 0.
      auto& c = counts[{s.per_text ? all[i].text - 1 : 0, text}];
      ++c.first;
      c.second.insert(all[i].text);
    }
  Clusters out;
  // The minimums can be applied only now, when all occurrences have been counted.
  for (const auto& [key, c] : counts)
    if (c.first >= s.min_freq && int(c.second.size()) >= s.min_texts) out[key] = {c.first, int(c.second.size())};
  return out;
}

// Runs the computation on the index and collects what the callback delivers, in the same form as
// plain_count(). It sets each option it depends on and empties the item list, because a test may
// call it again on the same handler with other settings.
Clusters computed(TIndexHandler& h, const Settings& s, int* trees_seen = nullptr) {
  auto& cl = h.IndexSettings.cluster;
  cl.min_cluster_size = s.min;
  cl.max_cluster_size = s.max;
  cl.min_freq = s.min_freq;
  cl.min_texts = s.min_texts;
  cl.max_freq_percent = 100;
  cl.max_seconds_per_word = 0;
  h.IndexSettings.relation.stop_at = std::uint8_t(s.stop_at);
  h.IndexSettings.relation.omit_numbers = 0;
  h.IndexSettings.clusters_per_text = s.per_text;
  h.ItemsToProcess.clear();
  h.process_selection = iptAll;
  if (!s.selected.empty()) {
    h.process_selection = iptSelected;
    h.AddToItemsToProcess(Utf8ToUtf16(s.selected));
  }
  Clusters out;
  bool done = false;
  h.fOnClustersDoneFindPhrases = [&](TIndexHandler*) { done = true; };
  // Both callbacks refer to locals of this call, so they are installed afresh each time. Of the
  // last two arguments, k is the number of the cluster's tree and n the number of trees.
  h.fOnClusterAddToVocabroll = [&](TIndexHandler* sender, TIndexTypeRec* base, float, const TNeighbourRec& c, int, int,
                                   int k, int n) {
    EXPECT_EQ(sender, &h);
    EXPECT_NE(base, nullptr);
    if (trees_seen) *trees_seen = n;
    TStringAndBooleanRec t = h.TypeRecArrayToString(c.neighbours);
    EXPECT_TRUE(t.ok);
    Figures& f = out[{k, t.text}];
    EXPECT_EQ(f.freq, 0) << t.text << ": delivered twice";
    f = {c.freq, c.neighbour_n_files};
  };
  EXPECT_TRUE(h.ComputeClusters());
  EXPECT_TRUE(done);
  EXPECT_TRUE(h.ClustersComputed);
  return out;
}

// The number after a slash is the token's flags. The values are spread so that the kinds differ: 1
// ends a unit for kind 1 alone, 3 also for kind 2, and 7 for all kinds from 1 to 5.
const std::vector<vxtest::Text>& two_texts() {
  static const std::vector<vxtest::Text> t = {
      vxtest::ParseText("the cat sat on the mat/3 the cat ran/3 a dog sat on the mat and the cat/1 sat"),
      vxtest::ParseText("the cat sat/3 on the mat the dog/3 ran on/7 the mat")};
  return t;
}

}  // namespace

TEST(Clusters, EqualAPlainCountOfTheSequences) {
  const Settings cases[] = {
      {2, 3, 0},                      // no unit end but the text's
      {2, 3, 2},                      // sentence ends
      {2, 3, 1},                      // every punctuation
      {1, 4, 3},                      // paragraph ends; single words too
      {3, 3, 2, 2},                   // frequent enough
      {2, 2, 0, 1, 2},                // in both texts
      {2, 3, 2, 1, 1, false, "sat"},  // clusters holding "sat"
      {2, 3, 0, 1, 1, false, "the"},  // "the" twice in one cluster: counted once
      {2, 3, 2, 1, 1, true},          // per text
  };
  vxtest::TOpenedIndex built(two_texts());
  TVXBaseHolder& holder = built.holder;
  TVXStatsList stats(&holder, &MakeBlankEntry<TStatsEntry>, CurrentSignature(current_tool_var));
  // One blank entry per text of the index. The per-text case needs the statistics to list the
  // texts; without them the computation throws, as a later test shows.
  for (int i = 0; i < 2; ++i) stats.Add(std::make_unique<TStatsEntry>(TOne_text_stats_rec{}, &stats, false));
  for (const Settings& s : cases) {
    SCOPED_TRACE(testing::Message() << s.min << "-" << s.max << " stop " << s.stop_at << " freq " << s.min_freq
                                    << " texts " << s.min_texts << " per text " << s.per_text << " '" << s.selected
                                    << "'");
    // A new handler for each case keeps the settings and results of one run out of the next.
    TIndexHandler h(&holder, &stats, built.base, ifomReadOnly);
    ASSERT_TRUE(h.LoadedTheFiles());
    int trees = 0;
    const Clusters got = computed(h, s, &trees);
    const Clusters want = plain_count(two_texts(), s);
    // Two empty maps would also be equal, so each case must expect something.
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
    EXPECT_EQ(trees, s.per_text ? 2 : 1);
    int most = 0;
    for (const auto& [k, f] : want) most = std::max(most, f.freq);
    // Just a lower bound, since the expected map has lost the clusters that fell below the
    // minimums.
    EXPECT_GE(h.fMost_frequent_cluster, most);
  }
}

TEST(Clusters, UnitEndsEndAClusterButNeverLieInsideOne) {
  vxtest::TOpenedIndex built(two_texts());
  TIndexHandler& h = *built.h;
  Clusters by_sentence = computed(h, {2, 2, 2});
  EXPECT_EQ(by_sentence[Key(0, "the mat")].freq, 4);  // a sentence may end on its last word
  EXPECT_EQ(by_sentence[Key(0, "mat the")].freq, 1);  // but not on its first: "mat/3 the" is left out
  Clusters free_run = computed(h, {2, 2, 0});
  EXPECT_EQ(free_run[Key(0, "mat the")].freq, 2);  // not across the texts: text 1 ends on "sat"
  EXPECT_FALSE(free_run.count(Key(0, "sat the")));
}

TEST(Clusters, NearTheEndOfTheCorpusTheShorterSequencesCount) {
  vxtest::TOpenedIndex built({vxtest::ParseText("a b c a b")});
  TIndexHandler& h = *built.h;
  const Clusters got = computed(h, {2, 4, 0});
  EXPECT_EQ(got.at(Key(0, "a b")).freq, 2);  // also the one the corpus ends with
  EXPECT_EQ(got.at(Key(0, "c a b")).freq, 1);
  // Three different pairs (a b, b c, c a), three triples (a b c, b c a, c a b) and two sequences
  // of four (a b c a, b c a b) make 8.
  EXPECT_EQ(got.size(), 8u);
}

TEST(Clusters, BadSizesAndTextsOutsideTheStatisticsAreErrors) {
  vxtest::TOpenedIndex built(two_texts());
  TIndexHandler& h = *built.h;
  auto& cl = h.IndexSettings.cluster;
  // A minimum of 0, a minimum above the maximum, and a maximum one past the limit of 102.
  for (auto [lo, hi] : {std::pair{0, 3}, {3, 2}, {2, 103}}) {
    cl.min_cluster_size = lo;
    cl.max_cluster_size = hi;
    EXPECT_THROW(h.ComputeClusters(), EIndexError) << lo << "-" << hi;
  }
  cl.min_cluster_size = 2;
  cl.max_cluster_size = 102;
  EXPECT_TRUE(h.ComputeClusters());       // the largest size the read holds
  h.IndexSettings.clusters_per_text = 1;  // but no statistics list the texts
  try {
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
    h.ComputeClusters();
    ADD_FAILURE() << "computed";
  } catch (const EIndexError& e) {
    EXPECT_NE(std::string(e.what()).find("AddNGram cluster problem"), std::string::npos) << e.what();
  }
}

TEST(Clusters, SettingsLinesAndClusterTexts) {
  vxtest::TOpenedIndex built(two_texts());
  TIndexHandler& h = *built.h;
  h.IndexSettings.cluster.min_cluster_size = 2;
  h.IndexSettings.cluster.max_cluster_size = 4;
  h.IndexSettings.relation.stop_at = 2;
  const auto lines = h.DetailsOfCurrentSettings(true);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[6], "Maximum seconds per word: " + std::to_string(h.IndexSettings.cluster.max_seconds_per_word));
  EXPECT_EQ(lines[7], "Minimum cluster size: 2");
  EXPECT_EQ(lines[8], "Maximum cluster size: 4");
  EXPECT_GT(h.DetailsOfCurrentSettings(false).size(), 1u);
  const std::uint32_t cat = h.WordNumberFromWord("cat"), mat = h.WordNumberFromWord("mat");
  TStringAndBooleanRec t = h.TypeRecArrayToString({cat, kAnyWordTypeNumber, mat});
  EXPECT_TRUE(t.ok);
  EXPECT_EQ(t.text, "cat * mat");
  // 5000 is no type number of this small index. The text stops before the bad number, so "mat" is
  // lost as well, and ok turns false.
  t = h.TypeRecArrayToString({cat, 5000, mat});
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.text, "cat");
}
