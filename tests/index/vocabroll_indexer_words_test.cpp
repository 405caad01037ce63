// The look-up of running words while an index is built, and building a text's words at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "index/General_Trees.h"
#include "index/index_test_util.h"
#include "index/text_tokeniser.h"
#include "index/vocabroll_indexer_words.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

// Words that collators order in ways a byte order does not: case, accents, a soft hyphen
// (ignorable), canonically equal spellings (equal to the collator, told apart by their code
// units), words sharing their first 8 units, a character outside the 16-bit range, the empty
// word and the seed keys.
const std::vector<std::u16string> kTrickyWords = {
    u"",          u"a",         u"A",          u"\u00E1",  u"ab",      u"a\u00ADb", u"abcdefgh",
    u"abcdefghi", u"abcdefghj", u"ABCDEFGHI",  u"abcdefg", u"\u00E4",  u"ae",       u"z",
    u"\u00DF",    u"ss",        u"\U0001F600", u"\u0131",  u"i",       u"I",        u"co-op",
    u"coop",      u"#",         u"M_8z",       u"m_8z",    u"e\u0301", u"\u00E9",   u"\u00E9t\u00E9",
    u"ete",       u"\u0436",    u"zz\u00ADz"};

struct TRecords {
  std::vector<TIndexTypeRec> recs;
  explicit TRecords(const std::vector<std::u16string>& words) : recs(words.size()) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::memset(&recs[i], 0, sizeof recs[i]);
      recs[i].w = const_cast<char16_t*>(words[i].c_str());
    }
  }
};

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The shape of a tree as text: each node's word, with its subtrees in brackets.
std::string shape(const anything* n) {
  if (!n) return "-";
  const auto* r = static_cast<const TIndexTypeRec*>(n->this_);
  return "(" + Utf16ToUtf8(static_cast<const char16_t*>(r->w)) + " " + shape(n->left) + " " + shape(n->right) + ")";
}

}  // namespace

TEST(BuildWordTable, KeysOrderWordsAsTheCollatorDoesUnderSeveralLocales) {
  TRecords r(kTrickyWords);
  for (TLCID lcid : {TLCID(0x0409), TLCID(0x0407), TLCID(0x041D), TLCID(0x041F), TLCID(0x0411)}) {
    TBuildWordTable table(lcid);
    for (auto& rec : r.recs) table.Add(&rec);
    for (std::size_t i = 0; i < kTrickyWords.size(); ++i)
      for (std::size_t j = 0; j < kTrickyWords.size(); ++j)
        EXPECT_EQ(sign(table.Compare(&r.recs[i], &r.recs[j])),
                  sign(CompareWordsW(lcid, kTrickyWords[i].c_str(), kTrickyWords[j].c_str())))
            << std::hex << lcid << ": " << Utf16ToUtf8(kTrickyWords[i]) << " / " << Utf16ToUtf8(kTrickyWords[j]);
    // A record the table does not hold is compared through the collator.
    TIndexTypeRec other{};
    other.w = const_cast<char16_t*>(u"b");
    EXPECT_EQ(sign(table.Compare(&other, &r.recs[1])), 1);
  }
}

TEST(BuildWordTable, FindsExactlyTheCodeUnitsGivenUpToAZero) {
  TRecords r(kTrickyWords);
  TBuildWordTable table(0x0409);
  for (auto& rec : r.recs) table.Add(&rec);  // past the first growth of the table as well
  std::vector<std::u16string> more;
  for (int i = 0; i < 700; ++i) more.push_back(u"w" + Utf8ToUtf16(std::to_string(i)));
  TRecords m(more);
  for (auto& rec : m.recs) table.Add(&rec);
  for (std::size_t i = 0; i < kTrickyWords.size(); ++i) EXPECT_EQ(table.Find(kTrickyWords[i]), &r.recs[i]);
  for (std::size_t i = 0; i < more.size(); ++i) ASSERT_EQ(table.Find(more[i]), &m.recs[i]);
  for (const char16_t* absent : {u"abcdefghij", u"abcdef", u"b", u"Ab", u"abcdefgi", u"w700"})
    EXPECT_EQ(table.Find(absent), nullptr) << Utf16ToUtf8(absent);
  EXPECT_EQ(table.Find(std::u16string_view(u"ab\0cd", 5)), &r.recs[4]);
  TIndexTypeRec nil{};  // a record without a word holds the empty word
  TBuildWordTable t2(0x0409);
  t2.Add(&nil);
  EXPECT_EQ(t2.Find(u""), &nil);
  EXPECT_EQ(t2.Find(u"a"), nullptr);
}

TEST(IndexBuilding, TokenTreeHasTheShapeTheCollatorsOrderGives) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  holder.SetUnicode(true);
  TIndexHandler h(&holder, nullptr, dir.file("shape"), ifomCreateNew);
  ASSERT_TRUE(h.LoadedTheFiles());
  h.ConvertTokenTreeToUnicode();
  h.ReadyToStartComputing();
  // The reference: the seeds and then each new word inserted with the collator's order.
  TGeneral_Tree reference([&](void* a, void* b) {
    return CompareWordsW(h.TokenIndexTree->fLCID, static_cast<const char16_t*>(static_cast<TIndexTypeRec*>(a)->w),
                         static_cast<const char16_t*>(static_cast<TIndexTypeRec*>(b)->w));
  });
  std::vector<std::u16string> order(kSeedKeysUtf16.begin(), kSeedKeysUtf16.end());
  std::vector<std::u16string> words = kTrickyWords;
  for (int i = 40; i > 0; --i) words.push_back(u"n" + Utf8ToUtf16(std::to_string(i)));  // descending
  int types = 0, overall = 0;
  h.SetRunningWordsAtFileStart(0);
  for (int round = 0; round < 2; ++round)
    for (const auto& w : words) {
      if (w.empty()) continue;
      ASSERT_TRUE(h.HandleAWord(types, w, 1, 0, ++overall, 0));
      if (round == 0 && w != u"M_8z" && w != u"m_8z") order.push_back(w);
    }
  std::vector<TIndexTypeRec> recs(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::memset(&recs[i], 0, sizeof recs[i]);
    recs[i].w = order[i].data();
    anything node{&recs[i], nullptr, nullptr};
    reference.Add_One(node);
  }
  EXPECT_EQ(shape(h.TokenIndexTree->Root()), shape(reference.Root()));
  EXPECT_EQ(h.overall_index_types, int(order.size()) - kSeedKeyCount + 2);
  ASSERT_TRUE(h.ProcessAfterWordHandling(""));
}

TEST(IndexBuilding, WordsOfATextAtOnceLinkEveryTokenAsOneByOne) {
  // Enough tokens for several blocks of the links' pass, and types enough for the look-up
  // table to grow in the middle of a text.
  std::mt19937 rng(7);
  std::vector<vxtest::Text> texts(3);
  std::vector<std::string> words;
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 50000; ++i) {
      const int rank = int(std::min<double>(4999, std::exp(std::uniform_real_distribution<double>(0, 8.5)(rng))));
      texts[t].push_back({"w" + std::to_string(rank), std::uint8_t(i % 7 == 0 ? 1 : 0)});
      words.push_back(texts[t].back().word);
    }
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  const std::string one_by_one = dir.file("one"), at_once = dir.file("all");
  vxtest::BuildIndex(one_by_one, texts, holder);
  {
    TIndexHandler h(&holder, nullptr, at_once, ifomCreateNew);
    ASSERT_TRUE(h.LoadedTheFiles());
    h.ConvertTokenTreeToUnicode();
    h.ReadyToStartComputing();
    int types = 0, overall = 0;
    for (std::size_t t = 0; t < texts.size(); ++t) {
      h.SetRunningWordsAtFileStart(std::uint32_t(overall));
      std::vector<TTextToken> tokens;
      int byte = 0;
      for (const auto& k : texts[t]) {
        TTextToken tok;
        tok.word = Utf8ToUtf16(k.word);
        tok.byte_position = byte;
        tok.flags = k.flags;
        tokens.push_back(tok);
        byte += int(k.word.size()) + 1;
      }
      ASSERT_EQ(h.HandleWords(types, tokens.data(), tokens.size(), int(t) + 1, overall + 1), tokens.size());
      overall += int(tokens.size());
      h.TokenFile()->MakeLastEntryEOT();
    }
    ASSERT_TRUE(h.ProcessAfterWordHandling("built by the tests"));
  }
  for (const char* x : {".types", ".tokens"})
    EXPECT_EQ(vxtest::ReadAll(one_by_one + x), vxtest::ReadAll(at_once + x)) << x;
  // Every token points to the next token of its word, counted here afresh.
  const auto tokens = vxtest::ReadAll(at_once + ".tokens");
  std::map<std::string, int> last;
  std::vector<int> want(words.size(), -1);
  for (int i = 0; i < int(words.size()); ++i) {
    auto it = last.find(words[std::size_t(i)]);
    if (it != last.end()) want[std::size_t(it->second)] = i;
    last[words[std::size_t(i)]] = i;
  }
  int wrong = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    TTokensFileRec r;
    std::memcpy(&r, tokens.data() + 61 + 16 * i, 16);
    wrong += r.next_known_token != want[i];
  }
  EXPECT_EQ(wrong, 0);
}
