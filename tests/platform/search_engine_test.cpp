/*
 * Checks that words typed as a list are found in prepared text as whole words, with wildcards and
 * regardless of case, and that SearchAndDo returns as many hits as it made callback calls.
 */
#include <gtest/gtest.h>

#include "platform/vx_search_engine.h"

namespace vx {
namespace {

TEST(SearchEngine, WholeWordsWildcardsAndCase) {
  struct Case {
    const char* words;
    const char* text;
    int hits;
  } cases[] = {
      {"walk", "He walked; WALK on", 1}, {"walk*", "He walked; WALK on", 2}, {"*ing", "running sing in", 2},
      {"w?lk", "walk wolk wlk", 2},      {"the", "other theme", 0},          {"Été", "été ÉTÉ ete", 2},
  };
  for (const auto& c : cases) {
    TSearchWordItems items;
    ASSERT_TRUE(items.AddedSearchWords(c.words));
    TSearchAndDoEngine e;
    int seen = 0;
    e.Prepare(std::string_view(c.text), [&](int, int) {
      ++seen;
      // False lets the search go on, so the whole text is counted.
      return false;
    });
    EXPECT_EQ(e.SearchAndDo(items.Item(0)), c.hits) << c.words << " in " << c.text;
    EXPECT_EQ(seen, c.hits);
  }
}

TEST(SearchEngine, WordListAndStoppingCallback) {
  TSearchWordItems items;
  // Separators alone give no word and leave no empty item behind, as the count of 3 below shows.
  EXPECT_FALSE(items.AddedSearchWords(" ,; "));
  ASSERT_TRUE(items.AddedSearchWords("alpha, beta;gamma"));
  EXPECT_EQ(items.Count(), 3);
  TSearchAndDoEngine e;
  e.Prepare(std::string_view("beta beta beta"), [](int, int) { return true; });
  EXPECT_EQ(e.SearchAndDo(items.Item(1)), 1);  // the callback stopped the search
}

}  // namespace
}  // namespace vx
