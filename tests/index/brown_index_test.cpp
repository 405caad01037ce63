// The Brown corpus index, when scripts/brown_index.sh has built it (VX_BROWN_INDEX).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "framework/stats_unit.h"
#include "index/index_test_util.h"
#include "index/text_tokeniser.h"

using namespace vx;

// Tokenises the source texts again, from the paths the statistics keep, and compares frequency and
// text count type by type. The texts must therefore still be where they were when the index was
// built.
TEST(BrownIndex, TypeFrequenciesEqualAnIndependentCount) {
  std::string base = vxtest::BrownIndexBase();
  if (base.empty()) GTEST_SKIP() << "no Brown index (run scripts/brown_index.sh)";
  TVXBaseHolder holder;
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  ASSERT_NE(h.Stats(), nullptr);
  ASSERT_EQ(h.Stats()->Count(), 500);

  std::map<std::u16string, std::pair<int, int>> count;  // freq, texts
  std::int64_t tokens = 0;
  for (int i = 0; i < h.Stats()->Count(); ++i) {
    TMappedFile m(h.Stats()->FullFilenameOf(i));
    TTokenisedText t = TokeniseText(std::string_view(reinterpret_cast<const char*>(m.data()), m.size()));
    std::set<std::u16string> seen;
    for (const auto& k : t.tokens) {
      auto& c = count[k.word];
      ++c.first;
      // The insertion succeeds just once per word and text, so a word found five times in one text
      // adds 5 to its frequency and 1 to its texts.
      if (seen.insert(k.word).second) ++c.second;
    }
    tokens += std::int64_t(t.tokens.size());
  }
  EXPECT_EQ(h.CurrentTokenIndexSize(), tokens);
  EXPECT_GT(tokens, 1000000);
  // The total includes the types that were not loaded, so it has to match the full count even
  // though the loop below skips some.
  EXPECT_EQ(h.overall_index_types, int(count.size()));
  int checked = 0;
  for (std::uint32_t type = 0; type < std::uint32_t(h.overall_index_types); ++type) {
    TIndexTypeRec* r = h.PointerFromWordType(type);
    if (!r) continue;  // below the minimum frequency at load
    auto it = count.find(h.WordText16(r->w));
    ASSERT_NE(it, count.end()) << h.WidestringFromPointer(r->w);
    EXPECT_EQ(r->freq, it->second.first) << h.WidestringFromPointer(r->w);
    EXPECT_EQ(r->n_texts, it->second.second) << h.WidestringFromPointer(r->w);
    ++checked;
  }
  // Without this floor the test would pass even if nearly all types were skipped as null.
  EXPECT_GT(checked, 40000);
  EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(h.WordNumberFromWord("jury"))), "jury");
}
