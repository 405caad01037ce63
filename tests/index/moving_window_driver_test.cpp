// The moving-window driver over small indexes.
#include <gtest/gtest.h>

#include "index/index_test_util.h"
#include "index/moving_window.h"
#include "platform/tarnbuf.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

// Two texts of 150 and 100 tokens.
std::vector<vxtest::Text> texts_150_100() {
  const char* first[] = {"The", "cat", "sat", "on", "a", "red", "mat"};
  const char* second[] = {"dogs", "run", "far", "The"};
  vxtest::Text a, b;
  for (int i = 0; i < 150; ++i) a.push_back({first[i % 7]});
  for (int i = 0; i < 100; ++i) b.push_back({second[i % 4]});
  return {a, b};
}

struct Fixture : vxtest::TOpenedIndex {
  Fixture() : TOpenedIndex(texts_150_100()) {
    // Two markup starts in text 1 make one section; text 2 starts at token 150.
    h->MarkupSections().items = {{1, 0, 0, 0}, {1, 40, 20, 0}, {2, 0, 150, 0}};
  }
};

int tokens_held(const TMovingWindowRec& w) {
  int n = 0;
  for (const auto& e : w.wordnums.Items()) n += e.freq;
  return n;
}

}  // namespace

// Each window holds exactly the tokens of the range it reports; windows close at the window
// size, the final shorter one at the token before the last.
TEST(MovingWindowDriver, WindowsOfEachRunAndTheTokensTheyHold) {
  struct Window {
    int started, ended, held;
  };
  struct Case {
    int size, runs;
    std::vector<std::vector<Window>> runs_windows;
  };
  const Case cases[] = {
      {100, 1, {{{0, 99, 100}, {100, 199, 100}, {200, 248, 49}}}},
      {100, 2, {{{0, 99, 100}, {100, 199, 100}, {200, 248, 49}}, {{50, 149, 100}, {150, 249, 100}}}},
      {125, 1, {{{0, 124, 125}, {125, 249, 125}}}},
      {249, 3, {{{0, 248, 249}}, {{83, 248, 166}}, {{166, 248, 83}}}},  // the last token alone: no window
      {1000, 1, {{{0, 248, 249}}}},
  };
  Fixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " x " << c.runs);
    std::unique_ptr<TMovingWindow> mw = f.h->ComputeMovingWindow(c.size, c.runs, 1);
    const auto& h = *mw->PlotDataHolder;
    EXPECT_EQ(mw->TotalTokens(), 250);
    ASSERT_EQ(h.Windows.size(), std::size_t(c.runs));
    for (int r = 0; r < c.runs; ++r) {
      const auto& want = c.runs_windows[std::size_t(r)];
      ASSERT_EQ(h.Windows[std::size_t(r)].size(), want.size()) << "run " << r;
      for (std::size_t w = 0; w < want.size(); ++w) {
        const TMovingWindowRec& got = h.Windows[std::size_t(r)][w];
        EXPECT_EQ(got.Window_started, want[w].started) << r << "/" << w;
        EXPECT_EQ(got.window_ended, want[w].ended) << r << "/" << w;
        EXPECT_EQ(tokens_held(got), want[w].held) << r << "/" << w;
      }
      EXPECT_EQ(h.OverlapValues[std::size_t(r)].size(), want.size() - 1);
    }
  }
  // Windows of one token: the last token too is a window of its own.
  const std::unique_ptr<TMovingWindow> single = f.h->ComputeMovingWindow(1, 1, 1);
  const auto& ones = single->PlotDataHolder->Windows[0];
  ASSERT_EQ(ones.size(), 250u);
  EXPECT_EQ(ones.back().Window_started, 249);
  EXPECT_EQ(ones.back().window_ended, 249);
  EXPECT_EQ(tokens_held(ones.back()), 1);
}

TEST(MovingWindowDriver, SectionsWordsAndGrammarWords) {
  Fixture f;
  std::unique_ptr<TMovingWindow> mw = f.h->ComputeMovingWindow(100, 1, 1);
  EXPECT_TRUE(f.h->TypeIndexTree->grammar_word_numbers.empty());
  const auto& h = *mw->PlotDataHolder;
  const auto& w = h.Windows[0];
  EXPECT_EQ(w[0].sections, "text 1");
  EXPECT_EQ(w[1].sections, "text 1-text 2");  // passes from one into the next
  EXPECT_EQ(w[2].sections, "text 2");
  EXPECT_EQ(w[0].first_few_words, "the cat sat on a red mat the cat sat on");
  EXPECT_EQ(w[1].last_few_words, "the dogs run far the dogs run far the dogs run");  // tokens 189..199
  ASSERT_EQ(h.Sections_Info.size(), 2u);
  EXPECT_EQ(h.Sections_Info[0].name, "text 1");
  EXPECT_EQ(h.Sections_Info[1].first_token, 150);
  // Window 0 starts at a section (near), window 1 lies 50 tokens from either (far).
  EXPECT_FLOAT_EQ(h.mean_section_near_overlaps, h.OverlapValues[0][0]);
  EXPECT_FLOAT_EQ(h.mean_section_far_overlaps, h.OverlapValues[0][1]);
  EXPECT_GT(h.OverlapValues[0][0], 0.0f);

  f.h->TypeIndexTree->GrammarVocabroll = {"THE", "mat", "absent"};
  mw = f.h->ComputeMovingWindow(100, 1, 1);
  const std::vector<std::uint32_t> grammar = {f.h->WordNumberFromWord("The"), f.h->WordNumberFromWord("mat")};
  EXPECT_EQ(f.h->TypeIndexTree->grammar_word_numbers, grammar);
  for (const auto& win : mw->PlotDataHolder->Windows[0])
    for (auto g : grammar) EXPECT_LT(win.wordnums.IndexOf(g), 0);

  mw = f.h->ComputeMovingWindow(100, 1, 20);                         // each word of text 2 occurs 25 times in 100
  EXPECT_EQ(mw->PlotDataHolder->Windows[0][1].wordnums.Count(), 0);  // 50 + 50 tokens: none 20 times
  EXPECT_EQ(mw->PlotDataHolder->Windows[0][0].wordnums.Count(), 0);  // 14 or 15 of each

  // Without a minimum given, the shared moving-window settings give it.
  const TMovingWindowSettings saved = GetMovingWindowSettings();
  TMovingWindowSettings shared = saved;
  for (int min_freq : {1, 20}) {
    shared.min_item_freq = min_freq;
    SetMovingWindowSettings(shared);
    mw = f.h->ComputeMovingWindow(100, 1);
    EXPECT_EQ(mw->PlotDataHolder->Windows[0][0].wordnums.Count() > 0, min_freq == 1) << min_freq;
  }
  SetMovingWindowSettings(saved);
}

TEST(MovingWindowDriver, SizesBelowOneAreRefused) {
  Fixture f;
  EXPECT_THROW(f.h->ComputeMovingWindow(0, 1, 1), EIndexError);
  EXPECT_THROW(f.h->ComputeMovingWindow(100, 0, 1), EIndexError);
  // A run that would start beyond the corpus has no window.
  std::unique_ptr<TMovingWindow> mw = f.h->ComputeMovingWindow(1000, 2, 1);
  EXPECT_EQ(mw->PlotDataHolder->Windows[1].size(), 0u);
  vxtest::TempDir out;
  EXPECT_TRUE(mw->SaveToFiles({out.file("r.txt"), out.file("r.plot")}));
}
