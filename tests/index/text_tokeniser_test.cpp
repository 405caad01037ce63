/*
 * Checks how raw UTF-8 text is cut into words with flags, counts and byte positions, and then the
 * command-line tool that turns a folder of texts into an index. The first test calls the tokeniser
 * directly and compares its tokens as one line of text. The second runs the tool as a separate
 * process, judges it by its exit status, and opens the files it wrote through an index handler.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "framework/stats_unit.h"
#include "index/index_test_util.h"
#include "index/text_tokeniser.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {
std::string words(const TTokenisedText& t) {
  std::string s;
  for (auto& k : t.tokens)
    s += (s.empty() ? "" : " ") + Utf16ToUtf8(k.word) + (k.flags ? "/" + std::to_string(k.flags) : "");
  return s;
}
}  // namespace

TEST(TextTokeniser, WordsNumbersAndUnitEnds) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"Don't stop, well-known Ärger!", "don't stop/1 well-known ärger/7"},
      {"In 1960s we paid 1,000.50 -- 'no'", "in # we paid #/1 no/7"},
      {"One. Two\n\nThree\n", "one/3 two/6 three/6"},
      {"l\u2019homme \u2010x- co-op", "l'homme/1 x/1 co-op/6"},
      {"caf\u0065\u0301 \u00C9COLE", "caf\u0065\u0301 \u00E9cole/6"},
      {"HELLO\u2014na\u00EFve \u039F\u0394\u039F\u03A3 x1-y", "hello/1 na\u00EFve \u03BF\u03B4\u03BF\u03C2 x1/1 y/6"},
      {"ab\xFF"
       "cd \xC3",
       "ab cd/6"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(words(TokeniseText(c.text)), c.want) << c.text;
  TTokeniserOptions keep;
  keep.fold_case = false;
  EXPECT_EQ(words(TokeniseText("The Cat", keep)), "The Cat/6");
  // The blank line ends the second sentence without a full stop, which makes three. C is at byte 5
  // and D, after two line feeds, at byte 8.
  auto t = TokeniseText("A b. C\n\nD");
  EXPECT_EQ(t.sentences, 3);
  EXPECT_EQ(t.paragraph_starts, (std::vector<std::int32_t>{0, 8}));
  EXPECT_EQ(t.tokens[2].byte_position, 5);
}

TEST(IndexTextsTool, BuildsRefusesToOverwriteAndReplacesWithForce) {
  vxtest::TempDir dir;
  std::filesystem::create_directories(dir.file("texts"));
  // Written before a.txt, so the order of creation cannot be what puts a.txt first in the index.
  vxtest::WriteText(dir.file("texts/b.txt"), "the dog barked.\n");
  vxtest::WriteText(dir.file("texts/a.txt"), "The cat sat.\n\nThe end\n");
  const std::string tool = std::string(VX_BINARY_DIR) + "/tools/vx_index_texts";
  const std::string base = dir.file("out/idx");
  auto run = [&](const std::string& extra) {
    return std::system((tool + " --quiet " + extra + " " + dir.file("texts") + " " + base + " 2>/dev/null").c_str());
  };
  ASSERT_EQ(run(""), 0);
  TVXBaseHolder holder;
  {
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    ASSERT_TRUE(h.LoadedTheFiles());
    ASSERT_NE(h.Stats(), nullptr);
    EXPECT_EQ(h.Stats()->Count(), 2);
    EXPECT_EQ(h.CurrentTokenIndexSize(), 8);
    EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(0)), "the");  // a.txt comes first
    EXPECT_EQ(h.PointerFromWordType(0)->freq, 3);
    EXPECT_EQ(h.PointerFromWordType(0)->n_texts, 2);
    EXPECT_EQ(h.MarkupSections().Count(), 3);
    // "sat" ends a sentence and a paragraph; "end" the first text.
    EXPECT_EQ(TypeRecFeatures(h.IndexTokenRecFromN(2).word_type_number), 7u);
    // The end of a text replaces the other flags instead of adding to them: 8, not 14.
    EXPECT_EQ(TypeRecFeatures(h.IndexTokenRecFromN(4).word_type_number), 8u);
  }
  auto before = vxtest::ReadAll(base + ".tokens");
  vxtest::WriteText(dir.file("texts/c.txt"), "more words here\n");
  EXPECT_NE(run(""), 0);
  EXPECT_EQ(vxtest::ReadAll(base + ".tokens"), before);
  ASSERT_EQ(run("--force"), 0);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  EXPECT_EQ(h.CurrentTokenIndexSize(), 11);
}
