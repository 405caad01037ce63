#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/braidlet_text_sort.h"
#include "platform/vx_strings.h"

namespace vx {
namespace {

// Enough texts for the keys to be made in parallel parts: mixed case, accents, texts equal
// under collation (an ignorable character) that their code units must order, ill-formed bytes.
TEST(LocaleSortOrderUtf8, ManyTextsInTheOrderOfTheWholeTextComparison) {
  std::mt19937 rng(424242u);
  const std::vector<std::string> pieces = {"the", "The",          "THE", "é",  "e",    "É",     "zebra", "Zoë", "a",
                                           "ab",  "\xE2\x80\x8B", "ß",   "ss", "\xFF", "naïve", "naive", "1",   "-"};
  std::vector<std::string> texts;
  for (int k = 0; k < 60000; ++k) {
    std::string t;
    const int words = 1 + int(rng() % 4);
    for (int w = 0; w < words; ++w) {
      if (w) t += ' ';
      t += pieces[rng() % pieces.size()];
    }
    texts.push_back(t);
  }
  std::vector<std::string_view> views(texts.begin(), texts.end());
  std::vector<std::u16string> wide;
  for (const std::string& t : texts) wide.push_back(Utf8ToUtf16(t));
  for (TLCID lcid : {TLCID(0x0409), TLCID(0x0407), TLCID(0x040C)}) {
    const std::vector<std::size_t> a = LocaleSortOrderUtf8(views, lcid);
    const std::vector<std::size_t> b = LocaleSortOrder(wide, lcid);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) ASSERT_EQ(texts[a[k]], texts[b[k]]) << "lcid " << lcid << " at " << k;
    // Both are stable: equal texts in the order they were given, whichever part sorted them.
    EXPECT_EQ(a, b) << "lcid " << lcid;
  }
}

}  // namespace
}  // namespace vx
