// The contexts of a word and of a phrase, and the position export.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/communicate_with_korvane.h"
#include "index/index_test_util.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

using Jumps = std::vector<std::pair<int, std::uint32_t>>;

Jumps jumps_of(const TKorvaneJumpToList& l) {
  Jumps out;
  for (int i = 0; i < l.Count(); ++i) out.emplace_back(l.At(i).file_number, l.At(i).byte_position);
  return out;
}

// Byte positions as BuildIndex gives them: each word and a blank.
// text 1: a0 b2 c4 a6 b8 a10; text 2: b0 c2 a4 b6 c8.
const std::vector<vxtest::Text>& two_texts() {
  static const std::vector<vxtest::Text> t = {vxtest::ParseText("a b c a b a"), vxtest::ParseText("b c a b c")};
  return t;
}

std::vector<std::string> export_lines(const std::string& file) {
  const auto bytes = vxtest::ReadAll(file);
  const std::string text = Utf16ToUtf8(
      DecodeTextFileBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 1252, file));
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t crlf; (crlf = text.find("\r\n", at)) != std::string::npos; at = crlf + 2)
    lines.push_back(text.substr(at, crlf - at));
  EXPECT_EQ(at, text.size());  // every line ends in CR LF
  return lines;
}

}  // namespace

TEST(Contexts, OfAWordAndOfPhrases) {
  vxtest::TOpenedIndex f(two_texts());
  const TTokenRecAndPlaceList a = f.h->ListOfAllContextsToAWord("a");
  std::vector<int> places;
  for (const auto& p : a) places.push_back(p.data.index_place);
  EXPECT_EQ(places, (std::vector<int>{0, 3, 5, 8}));
  EXPECT_EQ(a[3].data.data.file_number, 2);
  TKorvaneJumpToList l;
  f.h->AddListOfAllContextsTo("a", l);
  EXPECT_EQ(jumps_of(l), (Jumps{{0, 0}, {0, 6}, {0, 10}, {1, 4}}));
  EXPECT_TRUE(f.h->ListOfAllContextsToAWord("zzz").empty());

  struct Case {
    const char* phrase;
    Jumps jumps;
  };
  const Case cases[] = {
      {"a b", {{0, 0}, {0, 6}, {1, 4}}},  // not "a" ending text 1 and "b" starting text 2
      {"c a b", {{0, 4}, {1, 2}}},        // twice, at the first word
      {"  b   c ", {{0, 2}, {1, 0}, {1, 6}}},
      {"a b c a b a", {{0, 0}}},
      {"a zzz", {}},
      {"", {}},
      {"a b c a b a b c a b c x", {}},  // longer than the corpus
  };
  for (const Case& c : cases) EXPECT_EQ(jumps_of(*f.h->AllContextsOf(c.phrase)), c.jumps) << "'" << c.phrase << "'";
}

// A phrase far longer than the 102 records of the window buffer is read whole.
TEST(Contexts, APhraseOf500Words) {
  vxtest::Text t;
  for (int i = 0; i < 620; ++i) t.push_back({"w" + std::to_string(i % 50)});
  vxtest::TOpenedIndex f({t});
  std::string phrase;
  for (int i = 0; i < 500; ++i) phrase += "w" + std::to_string(i % 50) + " ";
  const Jumps got = jumps_of(*f.h->AllContextsOf(phrase));
  ASSERT_EQ(got.size(), 3u);  // the phrase starts at tokens 0, 50 and 100
  EXPECT_EQ(got[0].second, 0u);
  EXPECT_LT(got[0].second, got[1].second);
  EXPECT_LT(got[1].second, got[2].second);
  phrase += "w1";  // w0 follows each of them
  EXPECT_TRUE(jumps_of(*f.h->AllContextsOf(phrase)).empty());
}

TEST(Contexts, ADamagedChainIsAnErrorNotALoop) {
  vxtest::TOpenedIndex f(two_texts());
  f.h.reset();
  // Token 3 ("a") links back to token 0.
  auto bytes = vxtest::ReadAll(f.base + ".tokens");
  const std::int32_t back = 0;
  std::memcpy(bytes.data() + 61 + 16 * 3 + 4, &back, 4);
  vxtest::WriteAll(f.base + ".tokens", bytes);
  f.Open();
  EXPECT_THROW(f.h->ListOfAllContextsToAWord("a"), EIndexError);
  TKorvaneJumpToList l;
  EXPECT_THROW(f.h->AddListOfAllContextsTo("a", l), EIndexError);
  EXPECT_EQ(jumps_of(*f.h->AllContextsOf("b c")), (Jumps{{0, 2}, {1, 0}, {1, 6}}));
}

TEST(PositionExport, TextAndSentenceLengthsAndTheWordsPositions) {
  vxtest::TOpenedIndex f({vxtest::ParseText("a b/3 c d a"), vxtest::ParseText("a x/3 y z w v u")});
  const std::string out = f.dir.file("export.txt");
  ASSERT_TRUE(f.h->ExportData(out, tstWithSentences, "A"));
  const std::vector<std::string> want = {
      "2 texts",
      "lengths in words:",
      "5,7",
      "A: 3 entries found",
      "text 1",
      "byte positions: 0,8",
      "text 2",
      "byte positions: 0",
      // A sentence ends with its text.
      "4 sentences",
      "lengths in words:",
      "2,3,2,5",
  };
  EXPECT_EQ(export_lines(out), want);
  ASSERT_TRUE(f.h->ExportData(out, tstTextLengths, "absent"));
  EXPECT_EQ(export_lines(out), (std::vector<std::string>{"2 texts", "lengths in words:", "5,7"}));
}

TEST(PositionExport, ALineTakesCountsUntilItPasses200Characters) {
  vxtest::Text t;
  for (int i = 0; i < 400; ++i) t.push_back({i % 2 ? "x" : "longerword"});
  vxtest::TOpenedIndex f({t});
  const std::string out = f.dir.file("export.txt");
  ASSERT_TRUE(f.h->ExportData(out, tstTextLengths, "x"));
  const std::vector<std::string> lines = export_lines(out);
  ASSERT_GE(lines.size(), 8u);
  ASSERT_EQ(lines[4], "text 1");
  std::vector<std::string> counts(lines.begin() + 5, lines.end());
  ASSERT_GE(counts.size(), 3u);
  std::size_t total = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The first count line is one item with the text's name ("text 1", CR LF).
    const std::size_t n = counts[i].size() + (i == 0 ? 8 : 0);
    EXPECT_LE(n, 200u + 1 + 4) << i;  // at most one count past 200
    if (i + 1 < counts.size()) {
      EXPECT_GT(n, 200u) << i;
    }
    for (char c : counts[i]) total += c == ',';
    ++total;
  }
  EXPECT_EQ(total, 200u);
}
