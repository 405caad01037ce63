// Clusters and the moving window on the Brown corpus index, when it is built (VX_BROWN_INDEX).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "index/index_test_util.h"
#include "index/moving_window.h"

using namespace vx;

namespace {

// The Brown index opened read-only, leaving the shared settings alone; null when it is not built.
std::unique_ptr<TIndexHandler> open_brown(TVXBaseHolder& holder) {
  const std::string base = vxtest::BrownIndexBase();
  if (base.empty()) return nullptr;
  auto h = std::make_unique<TIndexHandler>(&holder, nullptr, base, ifomReadOnly);
  h->HandStoredSettingsOn = false;
  EXPECT_TRUE(h->LoadedTheFiles());
  return h;
}

// The token records of an index, read straight from its token file.
std::vector<TTokensFileRec> token_records(const std::string& base) {
  TMappedFile m(base + ".tokens");
  std::int32_t n = 0;
  std::memcpy(&n, m.data() + 57, 4);
  std::vector<TTokensFileRec> recs(std::size_t(std::max(0, n)));
  std::memcpy(recs.data(), m.data() + 61, recs.size() * sizeof(TTokensFileRec));
  return recs;
}

using Counts = std::map<std::vector<std::uint32_t>, std::pair<int, int>>;  // frequency, texts

}  // namespace

// The 3-word clusters holding "government", sentence ends kept out of them, against a count
// made here from the token records; the 20 most frequent listed in the same order.
TEST(BrownAnalyses, ClustersOfAWordEqualAPlainCount) {
  TVXBaseHolder holder;
  const std::unique_ptr<TIndexHandler> brown = open_brown(holder);
  if (!brown) GTEST_SKIP() << "no Brown index (run scripts/brown_index.sh)";
  TIndexHandler& h = *brown;
  const std::uint32_t word = h.WordNumberFromWord("government");
  ASSERT_NE(word, 0xFFFFFFFFu);

  const std::vector<TTokensFileRec> recs = token_records(h.Filename());
  std::map<std::vector<std::uint32_t>, std::set<int>> texts;
  Counts want;
  const auto flags = [&](std::size_t i) { return int(recs[i].word_type_number >> 28); };
  const auto type = [&](std::size_t i) { return TypeRecWithoutTextMarker(recs[i].word_type_number); };
  for (std::size_t s = 0; s + 3 <= recs.size(); ++s) {
    if (recs[s].file_number != recs[s + 2].file_number || flags(s) >= 2 || flags(s + 1) >= 2) continue;
    if (type(s) != word && type(s + 1) != word && type(s + 2) != word) continue;
    const std::vector<std::uint32_t> key = {type(s), type(s + 1), type(s + 2)};
    ++want[key].first;
    texts[key].insert(recs[s].file_number);
  }
  for (auto& [k, v] : want) v.second = int(texts[k].size());

  auto& cl = h.IndexSettings.cluster;
  cl.min_cluster_size = cl.max_cluster_size = 3;
  cl.min_freq = cl.min_texts = 1;
  cl.max_freq_percent = 100;
  cl.max_seconds_per_word = 0;
  h.IndexSettings.relation.stop_at = 2;
  h.IndexSettings.clusters_per_text = 0;
  h.process_selection = iptSelected;
  h.AddToItemsToProcess(u"government");
  Counts got;
  h.fOnClusterAddToVocabroll = [&](TIndexHandler*, TIndexTypeRec*, float, const TNeighbourRec& c, int, int, int, int) {
    got[c.neighbours] = {c.freq, c.neighbour_n_files};
  };
  ASSERT_TRUE(h.ComputeClusters());
  EXPECT_GT(want.size(), 500u);
  EXPECT_EQ(got, want);

  const auto top20 = [&](const Counts& c) {
    std::vector<std::pair<int, std::string>> rows;
    for (const auto& [k, v] : c) rows.emplace_back(-v.first, h.TypeRecArrayToString(k).text);
    std::sort(rows.begin(), rows.end());
    rows.resize(20);
    return rows;
  };
  const auto top = top20(got);
  EXPECT_EQ(top, top20(want));
  EXPECT_EQ(top[0].second, "the government of");
  EXPECT_EQ(-top[0].first, 48);
}

// Run 0 tiles the corpus; every window holds the tokens of its range, every coefficient is a
// Dice coefficient, and each of the 500 texts is a section.
TEST(BrownAnalyses, MovingWindowCoversTheCorpus) {
  TVXBaseHolder holder;
  const std::unique_ptr<TIndexHandler> brown = open_brown(holder);
  if (!brown) GTEST_SKIP() << "no Brown index (run scripts/brown_index.sh)";
  TIndexHandler& h = *brown;
  const std::unique_ptr<TMovingWindow> mw = h.ComputeMovingWindow(2000, 2, 1);
  const auto& d = *mw->PlotDataHolder;
  const std::int64_t n = h.CurrentTokenIndexSize();
  ASSERT_EQ(d.Windows.size(), 2u);
  const auto& run0 = d.Windows[0];
  ASSERT_EQ(std::int64_t(run0.size()), (n - 1 + 1999) / 2000);
  std::int64_t next = 0;
  for (const auto& w : run0) {
    EXPECT_EQ(w.Window_started, next);
    int held = 0;
    for (const auto& e : w.wordnums.Items()) held += e.freq;
    EXPECT_EQ(held, w.window_ended - w.Window_started + 1);
    next = w.window_ended + 1;
  }
  EXPECT_EQ(next, n - 1);  // the final window ends before the last token
  EXPECT_EQ(d.Windows[1].front().Window_started, 1000);
  for (const auto& run : d.OverlapValues)
    for (float c : run) {
      EXPECT_GT(c, 0.0f);
      EXPECT_LE(c, 1.0f);
    }
  EXPECT_EQ(d.Sections_Info.size(), 500u);
  EXPECT_GT(d.mean_section_far_overlaps, 0.0f);
}
