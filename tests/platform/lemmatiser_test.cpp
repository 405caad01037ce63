// The word lists of the lemmatiser: loading, look-up, traversal, clearing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/vx_lemmatiser.h"
#include "support/test_support.h"

using namespace vx;

namespace {

constexpr TToolNumber kTool = kToolBraidlet;

// The lists outlive a single test, so they are emptied on entry and again on exit. The destructor
// does this also when a failed ASSERT leaves the test early.
struct Clean {
  Clean() { ClearAllLemmatiserLists(); }
  ~Clean() { ClearAllLemmatiserLists(); }
};

// Loads from memory with both callbacks empty and turns the numeric result into a bool. The tests
// that care about progress or cancelling call LoadedOneFromText directly.
bool load(int n, const std::string& text, bool case_sensitive = false, TToolNumber tool = kTool) {
  return LoadedOneFromText(tool, text, "test list", n, {}, {}, 0x0409, case_sensitive) != 0;
}

// The false flag marks the word as bytes rather than UTF-16, so the look-up has to decode it
// first.
bool found(const std::string& utf8_or_ansi, int n, TToolNumber tool = kTool) {
  return FoundInTheList(tool, utf8_or_ansi.c_str(), false, n) != 0;
}
bool found16(const std::u16string& w, int n) { return FoundInTheList(kTool, w.c_str(), true, n) != 0; }

// Collects the stop words in the order in which the traversal hands them over. The visitor gets an
// untyped pointer, and the cast to char16_t holds only because the wide flag is true, which is
// checked first. Each word is copied at once, so the result does not depend on the list
// afterwards.
std::vector<std::u16string> stops_visited(TToolNumber tool = kTool) {
  std::vector<std::u16string> out;
  TraverseStopsDoing(tool, [&](const void* w, int, bool wide, bool, int, int) {
    EXPECT_TRUE(wide);
    out.emplace_back(static_cast<const char16_t*>(w));
  });
  return out;
}

}  // namespace

TEST(Lemmatiser, StopListFileFormatAndLookUpInAnyCaseAnsiAndWide) {
  Clean c;
  // The text starts with a UTF-8 byte order mark, which must not hide the comment behind it. The
  // literal is split after 9F because the e that follows would otherwise be read as one more hex
  // digit.
  ASSERT_TRUE(load(kStopList,
                   "\xEF\xBB\xBF// a comment\r\n"
                   "The\r\n"
                   "\r\n"
                   "   of  \t\n"
                   "#\n"
                   "Stra\xC3\x9F"
                   "e\n"
                   "\xC3\x89T\xC3\x89\n"
                   "new york\n"
                   "the\n"));  // a repeat, ignored
  // The six are The, of, #, Straße, ÉTÉ and new york. The comment and the blank line do not count,
  // and the last line repeats The in another case.
  EXPECT_EQ(ListEntries(kTool, kStopList), 6);
  struct Case {
    std::u16string word;
    bool in;
  };
  // Words in the list lose the blanks around them, but the word looked up is not trimmed, so " of"
  // fails. Case folding goes beyond single letters: strasse finds Straße because ß compares as ss.
  // A part of an entry or a longer word is no match.
  const Case cases[] = {
      {u"the", true},      {u"THE", true},           {u"tHe", true},     {u"of", true},    {u" of", false},
      {u"#", true},        {u"strasse", true},       {u"STRASSE", true}, {u"été", true},   {u"ÉTÉ", true},
      {u"new york", true}, {u"// a comment", false}, {u"", false},       {u"them", false}, {u"a", false},
  };
  for (const auto& k : cases) {
    // Cutting each UTF-16 unit to a char garbles é, which does not matter as this is only a label
    // for failures.
    SCOPED_TRACE(std::string(k.word.begin(), k.word.end()));
    EXPECT_EQ(found16(k.word, kStopList), k.in);
    EXPECT_EQ(FoundInTheList(kTool, k.word, kStopList) != 0, k.in);
  }
  // ANSI words: plain ASCII, and Windows-1252 bytes (E9 is é).
  EXPECT_TRUE(found("THE", kStopList));
  EXPECT_TRUE(found("\xC9t\xE9", kStopList));
  EXPECT_FALSE(found("th", kStopList));
  // Other lists and other tools hold nothing.
  EXPECT_FALSE(found("the", kMatchList));
  EXPECT_FALSE(found("the", kStopList, kToolConcordance));
  // A null word, a tool number equal to kToolCount and a list number of 4 all answer 0 instead of
  // reading out of bounds.
  EXPECT_EQ(FoundInTheList(kTool, nullptr, true, kStopList), 0);
  EXPECT_EQ(FoundInTheList(kToolCount, u"the", kStopList), 0);
  EXPECT_EQ(FoundInTheList(kTool, u"the", 4), 0);
}

TEST(Lemmatiser, CaseSensitiveListKeepsCase) {
  Clean c;
  ASSERT_TRUE(load(kStopList, "The\nUS\n", /*case_sensitive=*/true));
  EXPECT_TRUE(ListIsCaseSensitive(kTool, kStopList));
  EXPECT_TRUE(found("The", kStopList));
  EXPECT_FALSE(found("the", kStopList));
  EXPECT_TRUE(found("US", kStopList));
  EXPECT_FALSE(found("us", kStopList));
  // Starts at -1 so that a visitor that is never called cannot pass for either setting.
  int cs = -1;
  TraverseStopsDoing(kTool, [&](const void*, int case_sensitivity, bool, bool, int, int) { cs = case_sensitivity; });
  EXPECT_EQ(cs, 1);
}

TEST(Lemmatiser, Utf16FileAndNonUtf8FileAreRead) {
  Clean c;
  // FF FE marks little-endian UTF-16, so the loop writes the low byte first: ü, which is 00FC,
  // goes out as FC 00.
  std::string utf16 = "\xFF\xFE";
  for (char16_t ch : std::u16string(u"über\nzwölf\n")) {
    utf16.push_back(char(ch & 0xFF));
    utf16.push_back(char(ch >> 8));
  }
  ASSERT_TRUE(load(kStopList, utf16));
  EXPECT_TRUE(found16(u"ÜBER", kStopList));
  EXPECT_TRUE(found16(u"zwölf", kStopList));
  // Not valid UTF-8: taken as ANSI (Windows-1252 here, FC is ü).
  ASSERT_TRUE(load(kStopList,
                   "m\xFC"
                   "de\n"));
  EXPECT_TRUE(found16(u"müde", kStopList));
}

TEST(Lemmatiser, MatchListWildcards) {
  Clean c;
  ASSERT_TRUE(load(kMatchList, "walk*\n*ness\nc?t\nexact\n"));
  EXPECT_EQ(ListEntries(kTool, kMatchList), 4);
  // A * may stand for nothing, so walk* takes walk and *ness takes ness. A ? needs exactly one
  // character, so c?t refuses both ct and cart. The pattern has to cover the whole word, which
  // rules out exactly and sidewalk.
  const std::pair<const char*, bool> cases[] = {
      {"walk", true}, {"Walking", true}, {"happiness", true}, {"ness", true},     {"cat", true},       {"CUT", true},
      {"ct", false},  {"cart", false},   {"exact", true},     {"exactly", false}, {"sidewalk", false},
  };
  for (auto [w, in] : cases) {
    SCOPED_TRACE(w);
    EXPECT_EQ(found(w, kMatchList), in);
  }
  // A stop list keeps * and ? as plain characters.
  ASSERT_TRUE(load(kStopList, "a*\n"));
  EXPECT_TRUE(found("a*", kStopList));
  EXPECT_FALSE(found("ab", kStopList));
  // The wildcard matcher itself.
  EXPECT_TRUE(LemmatiserWildcardMatch(u"*", u""));
  // The first * takes xx and the second yy. Without the closing c, as in the next check, nothing
  // is left for the end of the pattern.
  EXPECT_TRUE(LemmatiserWildcardMatch(u"a*b*c", u"axxbyyc"));
  EXPECT_FALSE(LemmatiserWildcardMatch(u"a*b*c", u"axxbyy"));
  // The matcher has to go back here: * first tries to take nothing, a matches a, then b fails
  // against the second a. Only when * takes the first a does ab fit.
  EXPECT_TRUE(LemmatiserWildcardMatch(u"*ab", u"aab"));
}

TEST(Lemmatiser, LemmaPairsInFileOrder) {
  Clean c;
  ASSERT_TRUE(load(kLemmaList,
                   "// verbs\n"
                   "go -> goes, going,, went\n"
                   "be->is,are , Be\n"   // a form equal to its head is dropped
                   "GO -> gone, Goes\n"  // the same head again: new forms join, repeats do not
                   "child -> children\n"));
  // Three heads from four lines, since GO folds onto go.
  EXPECT_EQ(LemmaPairEntriesAltogether(kTool), 3);
  EXPECT_EQ(LemmaHeadWords(kTool, 0), u"go");
  EXPECT_EQ(LemmaHeadWords(kTool, 1), u"be");
  EXPECT_EQ(LemmaHeadWords(kTool, 2), u"child");
  // Valid positions here are 0 to 2; those on either side give an empty string.
  EXPECT_EQ(LemmaHeadWords(kTool, 3), u"");
  EXPECT_EQ(LemmaHeadWords(kTool, -1), u"");
  // The first line gives goes, going and went, with the empty item between the two commas skipped.
  // The later GO line adds gone, while Goes is a repeat.
  EXPECT_EQ(LemmaVariantsOf(kTool, u"Go", u","), u"goes,going,went,gone");
  EXPECT_EQ(LemmaVariantsOf(kTool, u"be", u", "), u"is, are");
  // Only a head word has variants; went is a form, so the answer is empty although the list holds
  // it.
  EXPECT_EQ(LemmaVariantsOf(kTool, u"went", u","), u"");

  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  std::vector<std::pair<int, int>> counts;
  // The visitor is called once for each form, not once for each head. The running number starts at
  // 1 and the total counts forms over all heads: 4 for go, 2 for be and 1 for child make 7.
  TraverseLemmasDoing(
      kTool, [&](const void* v, const char16_t* head, int cs, bool wide, bool palavra, int current, int total) {
        EXPECT_TRUE(wide);
        EXPECT_FALSE(palavra);
        EXPECT_EQ(cs, 0);
        pairs.emplace_back(static_cast<const char16_t*>(v), head);
        counts.emplace_back(current, total);
      });
  const std::vector<std::pair<std::u16string, std::u16string>> want = {
      {u"goes", u"go"}, {u"going", u"go"}, {u"went", u"go"},        {u"gone", u"go"},
      {u"is", u"be"},   {u"are", u"be"},   {u"children", u"child"},
  };
  EXPECT_EQ(pairs, want);
  ASSERT_EQ(counts.size(), 7u);
  EXPECT_EQ(counts.front(), std::make_pair(1, 7));
  EXPECT_EQ(counts.back(), std::make_pair(7, 7));
  // Heads and forms are both in the list.
  EXPECT_TRUE(found("WENT", kLemmaList));
  EXPECT_TRUE(found("child", kLemmaList));
  EXPECT_FALSE(found("goer", kLemmaList));
}

TEST(Lemmatiser, BadFilesGiveAReasonAndKeepThePreviousList) {
  Clean c;
  vxtest::TempDir dir;
  const std::string good = dir.file("stop.txt");
  vxtest::WriteText(good, "the\nof\n");
  ASSERT_EQ(LoadedOne(kTool, good, kStopList, {}, {}, 0x0409, false, 0), 1);
  EXPECT_EQ(LemmatiserLastError(), "");
  // A lemma list is loaded as well, so that the failing lemma files below have something they
  // could wrongly replace.
  ASSERT_TRUE(load(kLemmaList, "go -> went\n"));

  const std::string empty = dir.file("empty.txt");
  vxtest::WriteText(empty, "// nothing\n\n");
  const std::string bad_lemma = dir.file("lemma.txt");
  // The first line is valid, so the load fails only after it has already read a good pair. The
  // list in use must not pick up that pair.
  vxtest::WriteText(bad_lemma, "be -> is\ngo went\n");
  const std::string no_head = dir.file("nohead.txt");
  vxtest::WriteText(no_head, " -> is\n");
  struct Case {
    std::string file;
    int n;
    std::string reason;  // part of the message
  } cases[] = {
      {dir.file("missing.txt"), kStopList, "missing.txt"},
      {dir.path().string(), kStopList, "not an existing file"},  // a folder
      {"", kStopList, "No file"},
      {empty, kStopList, "holds no words"},
      {bad_lemma, kLemmaList, "line 2"},
      {no_head, kLemmaList, "head word is missing"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    EXPECT_EQ(LoadedOne(kTool, k.file, k.n, {}, {}, 0x0409, false, 0), 0);
    EXPECT_NE(LemmatiserLastError().find(k.reason), std::string::npos) << LemmatiserLastError();
  }
  // Four failed loads aimed at the stop list and two at the lemma list; both still hold what they
  // held before.
  EXPECT_EQ(stops_visited(), (std::vector<std::u16string>{u"the", u"of"}));
  EXPECT_EQ(LemmaVariantsOf(kTool, u"go", u","), u"went");
  // The file is good in both calls, so it is the list number and then the tool number that is
  // refused.
  EXPECT_EQ(LoadedOne(kTool, good, 4, {}, {}, 0, false, 0), 0);
  EXPECT_EQ(LoadedOne(kToolCount, good, kStopList, {}, {}, 0, false, 0), 0);
}

TEST(Lemmatiser, ClearEmptiesOneListOfOneTool) {
  Clean c;
  ASSERT_TRUE(load(kStopList, "the\n"));
  ASSERT_TRUE(load(kMatchList, "the\n"));
  // The same word now sits in three places, so clearing one of them shows whether the others are
  // touched.
  ASSERT_TRUE(load(kStopList, "the\n", false, kToolConcordance));
  ClearOne(kTool, kStopList);
  EXPECT_FALSE(found("the", kStopList));
  EXPECT_EQ(ListEntries(kTool, kStopList), 0);
  EXPECT_TRUE(stops_visited().empty());
  EXPECT_TRUE(found("the", kMatchList));
  EXPECT_TRUE(found("the", kStopList, kToolConcordance));
  ClearOne(kTool, 7);  // no such list: nothing happens
  ClearOne(kToolCount, kStopList);
}

TEST(Lemmatiser, TraversalOrderCountsAndTheTraversedBuffer) {
  Clean c;
  ASSERT_TRUE(load(kStopList, "zebra\napple\nMango\n"));
  // Order and spelling are those of the file, not sorted and not folded: Mango keeps its capital.
  EXPECT_EQ(stops_visited(), (std::vector<std::u16string>{u"zebra", u"apple", u"Mango"}));
  std::vector<std::pair<int, int>> counts;
  TraverseStopsDoing(kTool, [&](const void*, int, bool, bool, int cur, int total) { counts.emplace_back(cur, total); });
  EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

  ASSERT_TRUE(load(kRelationMatchList, "b\na\n"));
  std::vector<std::u16string> rel;
  TraverseRelationMatchesDoing(
      kTool, [&](const void* w, int, bool, bool, int, int) { rel.emplace_back(static_cast<const char16_t*>(w)); });
  EXPECT_EQ(rel, (std::vector<std::u16string>{u"b", u"a"}));

  // TraversedOne fills a buffer that GetAString then reads by position from 0. The second argument
  // limits how many entries are taken, while the result is the size of the whole list.
  EXPECT_EQ(TraversedOne(kTool, 2147483647, kStopList), 3);
  EXPECT_EQ(GetAString(0, true, 0), u"zebra");
  EXPECT_EQ(GetAString(2, true, 0), u"Mango");
  EXPECT_EQ(GetAString(3, true, 0), u"");
  EXPECT_EQ(TraversedOne(kTool, 1, kStopList), 3);  // the whole count, one entry taken
  EXPECT_EQ(GetAString(0, true, 0), u"zebra");
  EXPECT_EQ(GetAString(1, true, 0), u"");
  // Traversing an empty list also empties the buffer, so zebra from the call before is gone.
  EXPECT_EQ(TraversedOne(kTool, 10, kMatchList), 0);
  EXPECT_EQ(GetAString(0, true, 0), u"");

  // A visitor that clears the list while it is being traversed sees the traversal through.
  int visits = 0;
  // The list is already empty after the first visit, yet the other two words still arrive and are
  // readable.
  TraverseStopsDoing(kTool, [&](const void* w, int, bool, bool, int, int) {
    ClearOne(kTool, kStopList);
    EXPECT_NE(std::u16string(static_cast<const char16_t*>(w)), u"");
    ++visits;
  });
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(ListEntries(kTool, kStopList), 0);
}

TEST(Lemmatiser, LoadReportsCountAndProgressAndCanBeCancelled) {
  Clean c;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "w" + std::to_string(i) + "\n";
  int counted = -1;
  std::u16string name;
  std::vector<int> steps;
  ASSERT_EQ(LoadedOneFromText(
                kTool, text, "words.txt", kStopList,
                [&](int n, const std::u16string& mess) {
                  counted = n;
                  name = mess;
                },
                [&](int done) { steps.push_back(done); }, 0x0409, false),
            1);
  EXPECT_EQ(counted, 1000);
  EXPECT_EQ(name, u"words.txt");
  // Progress comes after every 256 entries and once more at the end, which is why the last step is
  // 1000 and not 1024.
  EXPECT_EQ(steps, (std::vector<int>{256, 512, 768, 1000}));
  EXPECT_EQ(ListEntries(kTool, kStopList), 1000);

  // A cancel asked for in a progress callback ends the load; the earlier list stays.
  std::string other;
  // These words share nothing with the first set, so w999 and x0 tell which list is in place.
  for (int i = 0; i < 1000; ++i) other += "x" + std::to_string(i) + "\n";
  int calls = 0;
  EXPECT_EQ(LoadedOneFromText(
                kTool, other, "other.txt", kStopList, {},
                [&](int) {
                  ++calls;
                  CancelOne(kTool, 0);
                },
                0x0409, false),
            0);
  // The cancel takes effect before the second step at 512, so there is no further call.
  EXPECT_EQ(calls, 1);
  EXPECT_NE(LemmatiserLastError().find("cancelled"), std::string::npos);
  EXPECT_TRUE(found("w999", kStopList));
  EXPECT_FALSE(found("x0", kStopList));
  // A cancel asked for before the load does not carry over into it.
  CancelOne(kTool, 0);
  EXPECT_EQ(LoadedOneFromText(kTool, other, "other.txt", kStopList, {}, {}, 0x0409, false), 1);
  EXPECT_TRUE(found("x0", kStopList));
}
