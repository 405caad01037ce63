#include <gtest/gtest.h>

#include "framework/vx_base_holder.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"

using namespace vx;

namespace {
int sgn(int v) { return (v > 0) - (v < 0); }
}  // namespace

TEST(LocaleCompare, LocaleTableAndFallbacks) {
  EXPECT_EQ(IcuLocaleOfLCID(0x0409), "en_US");
  EXPECT_EQ(IcuLocaleOfLCID(0x041D), "sv_SE");
  // An unknown sub-language of a known language takes that language.
  EXPECT_EQ(IcuLocaleOfLCID(0x3C0C), "fr_FR");
  EXPECT_FALSE(IsKnownLCID(0x3C0C));
  EXPECT_EQ(IcuLocaleOfLCID(0), "");
  EXPECT_EQ(CodePageOfLCID(0x0419), 1251);
  EXPECT_EQ(CodePageOfLCID(0x0411), 932);
  EXPECT_EQ(CodePageOfLCID(0x7F), 1252);
}

TEST(LocaleCompare, OrderFollowsTheLocale) {
  struct Case {
    TLCID lcid;
    const char16_t* a;
    const char16_t* b;
    int expect;
  } cases[] = {
      {0x0409, u"apple", u"Banana", -1},      // not code-unit order
      {0x0409, u"zebra", u"\u00e9clair", 1},  // accented letters among their base letters
      {0x041D, u"z", u"\u00e4", -1},          // Swedish: a-umlaut after z
      {0x0407, u"z", u"\u00e4", 1},           // German: a-umlaut with a
      {0x0409, u"same", u"same", 0},         {0x0409, u"", u"a", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(sgn(CompareWordsW(c.lcid, c.a, c.b)), c.expect) << int(c.lcid);
}

TEST(LocaleCompare, DistinctWordsNeverCompareEqual) {
  // Collation ignores a control character, but a word tree must keep the two words apart.
  const char16_t a[] = {u'a', u'b', 0};
  const char16_t b[] = {u'a', 0x0001, u'b', 0};
  int ab = CompareWordsW(0x0409, a, b);
  EXPECT_NE(ab, 0);
  EXPECT_EQ(sgn(CompareWordsW(0x0409, b, a)), -sgn(ab));
  EXPECT_NE(CompareWordsW(0x0409, std::u16string_view(a), std::u16string_view(b, 3)), 0);
}

TEST(LocaleCompare, AnsiWordsCompareLikeTheirUnicodeForms) {
  // 0xE9 is e-acute in 1252; 0xE4 is a-umlaut.
  EXPECT_LT(CompareWordsA(0x0409, 1252, "\xe9t\xe9", "zoo"), 0);
  EXPECT_LT(CompareWordsA(0x041D, 0, "zoo", "\xe4ta"), 0);
  EXPECT_EQ(AnsiToUtf16("\xe9", 1252), u"\u00e9");
  EXPECT_EQ(Utf16ToAnsi(u"\u00e9\u4e00", 1252), "\xe9?");
  EXPECT_EQ(AnsiToUtf16("\xc0", 1251), u"\u0410");
  EXPECT_EQ(UpperCaseW(u"i", 0x041F), u"\u0130");
  EXPECT_EQ(UpperCaseW(u"i", 0x0409), u"I");
}

TEST(HolderWords, FunctionsFollowTheUnicodeFlag) {
  TVXBaseHolder h;
  h.SetLCID(0x0409);
  EXPECT_FALSE(h.Unicode());
  PWord a = h.MakeWord(u"caf\u00e9");
  EXPECT_EQ(h.WordLength(a), 4u);
  EXPECT_EQ(static_cast<const char*>(a)[3], '\xe9');
  EXPECT_EQ(h.WordText(a), u"caf\u00e9");

  h.SetUnicode(true);
  PWord w = h.MakeWord(u"caf\u00e9");
  PWord z = h.MakeWord(u"zoo");
  EXPECT_LT(h.CompareWords(w, z), 0);
  EXPECT_EQ(h.WordText(w), u"caf\u00e9");

  TMemoryStream m;
  h.WriteWord(m, w);
  m.SetPosition(0);
  PWord back = h.ReadWord(m);
  EXPECT_EQ(h.CompareWords(back, w), 0);
  h.DisposeWord(back);
  h.DisposeWord(w);
  h.DisposeWord(z);
  DisposeWord(a);  // an ANSI word made before the switch frees the same way
}

TEST(LocaleCompare, WordOrderThroughKeysIsTheComparisonsOrder) {
  // Case, accents, a locale's own letters, words collation cannot tell apart, the empty
  // word, long words whose keys outgrow a first guess, and a word met twice.
  const char16_t ctl[] = {u'a', 0x0001, u'b', 0};
  std::u16string long_a(300, u'x'), long_b(300, u'x');
  long_b.back() = u'y';
  std::vector<std::u16string> few = {u"zebra", u"Apple",    u"apple", u"\u00e9clair", u"eclair", u"ab",    ctl,
                                     u"",      u"\u00e4ta", u"zoo",   long_b,         long_a,    u"apple", u"B"};
  // And enough words for the keys to be made in parallel parts, all distinct: short ones from
  // a few letters (so that many keys share their first bytes) in both cases and with accents.
  std::vector<std::u16string> many;
  const std::u16string letters = u"aAe\u00e9\u00c9bz";
  for (std::uint32_t k = 0; many.size() < 20000; ++k) {
    std::u16string w;
    for (std::uint32_t x = k; x > 0; x /= 7) w += letters[x % 7];
    many.push_back(w);
  }
  for (const auto& owned : {few, many}) {
    for (TLCID lcid : {TLCID(0x0409), TLCID(0x041D)}) {
      std::vector<const char16_t*> words;
      for (const auto& w : owned) words.push_back(w.c_str());
      std::vector<std::size_t> want(words.size());
      for (std::size_t i = 0; i < want.size(); ++i) want[i] = i;
      const auto less = [&](std::size_t a, std::size_t b) { return CompareWordsW(lcid, words[a], words[b]) < 0; };
      std::stable_sort(want.begin(), want.end(), less);
      bool distinct = false;
      EXPECT_EQ(WordOrderW(lcid, words, &distinct), want) << int(lcid) << " " << owned.size();
      EXPECT_EQ(distinct, owned.size() == many.size()) << int(lcid);  // "apple" is met twice
    }
  }
}
