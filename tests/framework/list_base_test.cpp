/*
 * Exercises the list base that other lists build on, by way of a minimal entry holding one word.
 * The stream tests save a list, sometimes alter or cut the bytes, and read them into a second list
 * to see which entries survive and what the reader resets. The other tests cover merging,
 * duplicates, wildcard and number patterns, and the joining, marking and removal of words driven
 * by a replaceable lemmatiser. Deleting mostly means marking an entry, so indexes stay valid,
 * while joining and stop words take entries out of the list.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "framework/work_base.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

// A word entry: its word as a string.
class TWordEntry : public TVXBaseListObject {
 public:
  using TVXBaseListObject::TVXBaseListObject;
  // The column is ignored: a word entry gives the same text for whichever column is asked.
  std::u16string GetAWordAsString(int) const override { return Utf8ToUtf16(word); }
  // A short stream makes this return false, and the list then ends its own read with a failure.
  bool ReadFromStream(TStream& s) override { return TryReadAString(s, word); }
  bool SaveToStream(TStream& s) override {
    WriteAString(s, word);
    return true;
  }
  std::string word;
};

// The factory it passes to the base makes word entries, so reading a stream needs no further code
// here.
class TWordList : public TVXBaseLemmaMatchCapableList {
 public:
  TWordList(TVXBaseHolder* h, TVendraxilList kind)
      : TVXBaseLemmaMatchCapableList(h, &MakeBlankEntry<TWordEntry>, 0, kind, 1) {}
  void AddWord(const std::string& w, bool not_for_saving = false) {
    auto e = std::make_unique<TWordEntry>(this, Holder());
    e->word = w;
    // The mark is set before the entry is moved into the list, after which this pointer is empty.
    e->not_for_saving = not_for_saving;
    Add(std::move(e));
  }
  // Joining lemmas needs this when a head word is not in the list yet. The result is the index of
  // the new entry, which is the last one.
  int AddABlankEntryWithMainWord(const std::u16string& w) override {
    AddWord(Utf16ToUtf8(w));
    return Count() - 1;
  }
  // The cast holds only for lists filled with word entries. A list given another entry type must
  // not be asked for its words this way.
  std::string Word(int i) const { return static_cast<TWordEntry*>(At(i))->word; }
  std::vector<std::string> Words() const {
    std::vector<std::string> r;
    for (int i = 0; i < Count(); ++i) r.push_back(Word(i));
    return r;
  }
};

// The head, the sort block and two flag bytes: the first entry starts at offset 122.
constexpr std::size_t kHead = 16 + 104 + 2;

}  // namespace

TEST(ListStream, EntriesNotForSavingAreLeftOut) {
  TVXBaseHolder h;
  TWordList l(&h, 5);
  l.AddWord("a", true);
  l.AddWord("b", true);
  TMemoryStream m;
  ASSERT_TRUE(l.SaveToStream(m));
  // Both entries are marked, so the stream is a bare head of 122 bytes.
  EXPECT_EQ(m.Data().size(), kHead);
  l.AddWord("c");
  TMemoryStream m2;
  ASSERT_TRUE(l.SaveToStream(m2));
  // Writing leaves the position at the end, so it has to go back to the start before the same
  // stream is read.
  m2.SetPosition(0);
  TWordList back(&h, 5);
  ASSERT_TRUE(back.ReadFromStream(m2));
  EXPECT_EQ(back.Words(), std::vector<std::string>{"c"});
  // The reader must stop exactly at the end. If the stored count included the entries left out, it
  // would look for more than there is.
  EXPECT_EQ(m2.Position(), m2.Size());
}

// Lists without the sorted flag are sorted again on reading, but not for every kind: of the three
// tried here, kind 5 is sorted and the other two keep their stored order.
TEST(ListStream, SortBlockAndResortOnReading) {
  TVXBaseHolder h;
  h.SetLCID(0x0409);
  // The loop runs over one kind that is sorted again and two that are not.
  for (TVendraxilList kind : {TVendraxilList(5), TVendraxilList(2), kListStats}) {
    TWordList l(&h, kind);
    l.AddWord("pear");
    l.AddWord("Apple");
    l.AddWord("fig");
    TMemoryStream m;
    ASSERT_TRUE(l.SaveToStream(m));
    EXPECT_EQ(m.Data()[16 + 17], 1);  // sorted flag written
    // The level count is copied out because it is a 32-bit number inside a byte array.
    std::int32_t levels;
    std::memcpy(&levels, &m.Data()[16 + 12], 4);
    EXPECT_GE(levels, 1);
    // A list written before the sorted flag existed.
    m.Data()[16 + 17] = 0;
    // Clearing the level count along with the flag gives the block the look of an old list, and
    // the reader must then put back one level.
    std::memset(&m.Data()[16 + 12], 0, 4);
    m.SetPosition(0);
    TWordList back(&h, kind);
    ASSERT_TRUE(back.ReadFromStream(m));
    std::vector<std::string> want =
        kind == 5 ? std::vector<std::string>{"Apple", "fig", "pear"} : std::vector<std::string>{"pear", "Apple", "fig"};
    EXPECT_EQ(back.Words(), want) << int(kind);
    std::memcpy(&levels, back.fSortBlock.data() + 12, 4);
    EXPECT_EQ(levels, 1);  // reset to the defaults
  }
}

// The outer entry ends with a private flag and a joined flag, but an entry joined to it is stored
// as its bare word. In this layout a joined entry therefore has no place for joins of its own.
TEST(ListStream, JoinedEntriesCarryNoFlagBytes) {
  TVXBaseHolder h;
  TWordList l(&h, 5);
  l.AddWord("go");
  auto j = std::make_unique<TWordEntry>(&l, &h);
  j->word = "went";
  l.At(0)->AddPrivateJoinInstance(std::move(j));
  TMemoryStream m;
  ASSERT_TRUE(l.SaveToStream(m));
  // go, private flag 1 + flags word, joined flag 1, count 1, went.
  std::vector<std::uint8_t> tail(m.Data().begin() + long(kHead), m.Data().end());
  // Read in order: length 2 and "go", private flag 1, a zero flags word of four bytes, joined flag
  // 1, a count of 1, then length 4 and "went" with nothing after it.
  std::vector<std::uint8_t> want{2, 0, 0, 0, 'g', 'o', 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 4, 0, 0, 0, 'w', 'e', 'n', 't'};
  EXPECT_EQ(tail, want);
  m.SetPosition(0);
  TWordList back(&h, 5);
  ASSERT_TRUE(back.ReadFromStream(m));
  ASSERT_TRUE(back.At(0)->GetHasJoined());
  EXPECT_EQ(static_cast<TWordEntry*>(back.At(0)->Private()->joined[0].get())->word, "went");
}

TEST(ListStream, ShortStreamsAndStopsEndTheRead) {
  TVXBaseHolder h;
  TWordList l(&h, 5);
  for (const char* w : {"a", "b", "c"}) l.AddWord(w);
  TMemoryStream m;
  ASSERT_TRUE(l.SaveToStream(m));
  auto full = m.Data();
  // Cut inside the second entry: the first stays, and so does the one that failed.
  TMemoryStream cut(std::vector<std::uint8_t>(full.begin(), full.begin() + long(kHead + 7 + 3)));
  TWordList back(&h, 5);
  EXPECT_FALSE(back.ReadFromStream(cut));
  // The entry that failed stays in the list, so after a false result the last entry must not be
  // relied on.
  EXPECT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Word(0), "a");

  TMemoryStream again(full);
  // A nonzero state stops the read before the first entry, and the result is false as for a
  // damaged stream. The variable is global and has to go back to 0, or the next read would stop as
  // well.
  global_panic_state = 2;
  TWordList stopped(&h, 5);
  EXPECT_FALSE(stopped.ReadFromStream(again));
  global_panic_state = 0;
  EXPECT_EQ(stopped.Count(), 0);

  // The holder's Unicode flag follows the stream's.
  full[16 + 104] = 1;
  // The changed byte is the Unicode flag just after the sort block. The lists of this test share
  // one holder, so reading this stream changes the setting for the others too.
  TMemoryStream wide(full);
  TWordList w(&h, 5);
  ASSERT_TRUE(w.ReadFromStream(wide));
  EXPECT_TRUE(h.Unicode());
}

TEST(ListOperations, DuplicatesMergeAndMatching) {
  TVXBaseHolder h;
  TWordList l(&h, 5);
  for (const char* w : {"b", "a", "c"}) l.AddWord(w);
  // Without duplicates there is no index to report, so the first value is -1.
  EXPECT_EQ(l.RemoveDuplicates(), (std::pair<int, int>{-1, 0}));
  l.AddWord("b");
  l.AddWord("b");
  // Equal words end up side by side. The first value is the index of the one that is kept, and the
  // second counts those marked as deleted, here two of the three.
  auto r = l.RemoveDuplicates();
  EXPECT_EQ(r.second, 2);
  EXPECT_EQ(l.Word(r.first), "b");
  EXPECT_EQ(l.Word(r.first + 1), "b");
  EXPECT_TRUE(l.GetDeleted(r.first + 1));
  EXPECT_FALSE(l.GetDeleted(r.first));

  TWordList words(&h, 5);
  for (const char* w : {"walking", "talk", "walked", "stalk", "walk"}) words.AddWord(w);
  struct {
    const char16_t* pattern;
    // Without a star the pattern must cover the whole word, and case is ignored: WALK finds walk
    // but not walking.
    std::vector<std::int32_t> hits;
  } cases[] = {{u"*alk", {1, 3, 4}}, {u"walk*", {0, 2, 4}}, {u"*alk*", {0, 1, 2, 3, 4}}, {u"WALK", {4}}};
  for (const auto& c : cases)
    EXPECT_EQ(words.ItemsWhichMatch({c.pattern}, 0x0409, 0, true), c.hits) << Utf16ToUtf8(c.pattern);

  TWordList other(&h, 6);  // another kind: the checks fail, the entries still move
  other.AddWord("x");
  // A false result does not mean that nothing happened. The source is emptied all the same, and
  // the entries moved get the receiving list as their parent, so they do not point back to the old
  // one.
  EXPECT_FALSE(words.MergeWith(other));
  EXPECT_EQ(other.Count(), 0);
  EXPECT_EQ(words.Word(words.Count() - 1), "x");
  EXPECT_EQ(words.At(words.Count() - 1)->Parent(), &words);
}

TEST(ListOperations, NumberPatternsAndBreakdowns) {
  TVXBaseHolder h;
  TWordList l(&h, 5);
  for (const char* w : {"1960s", "5th", "3.5", "19", "x19", "1,000", "1.", "th"}) l.AddWord(w);
  struct {
    const char16_t* pattern;
    std::vector<std::int32_t> hits;
  } cases[] = {
      {u"#", {2, 3, 5}},            // a whole number
      {u"#th", {1}},                // a number, then the letters
      {u"#*", {0, 1, 2, 3, 5, 6}},  // begins with a number
      {u"*#", {2, 3, 4, 5}},        // ends with one
      {u"*#*", {0, 1, 2, 3, 4, 5, 6}},
      {u"#s", {0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(l.ItemsWhichMatch({c.pattern}, 0x0409, 0, true), c.hits) << Utf16ToUtf8(c.pattern);
  // With the number flag, digits are expected just before the text sought. Here 12 precedes the b;
  // with the start anchored as well, the number would have to begin the word, and the a stands in
  // its way.
  EXPECT_TRUE(DoAComparePosOfWord(u"a12b", u"b", false, true, true));
  EXPECT_FALSE(DoAComparePosOfWord(u"a12b", u"b", true, true, true));
  EXPECT_EQ(l.Find_PosWord(u"th", 0, false, true, true, 0), 1);
  // From row 2 on, the one word ending in th is "th" itself, which has no number before it.
  EXPECT_EQ(l.Find_PosWord(u"TH", 0, false, true, true, 2), -1);

  // Only the entries whose breakdown column is the value exactly, deleted ones included.
  class TPairEntry : public TVXBaseListObject {
   public:
    // Column 0 gives the word and any other column the tag, so patterns can be tested against one
    // and the breakdown against the other.
    TPairEntry(TVXBaseDataClass* l, TVXBaseHolder* h, std::u16string a, std::u16string b)
        : TVXBaseListObject(l, h), a_(std::move(a)), b_(std::move(b)) {}
    std::u16string GetAWordAsString(int column) const override { return column == 0 ? a_ : b_; }

   private:
    std::u16string a_, b_;
  };
  TWordList tagged(&h, 5);
  for (auto [w, tag] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"walk", u"VB"}, {u"walked", u"VB"}, {u"walk", u"NN"}, {u"talk", u"vb"}})
    tagged.Add(std::make_unique<TPairEntry>(&tagged, &h, w, tag));
  tagged.SetDeleted(1, true);
  // Row 1 is marked as deleted and still found. Row 2 fits the pattern, but its tag is NN.
  EXPECT_EQ(tagged.ItemsWhichMatchBreakdown({u"walk*"}, 0x0409, 0, 1, u"VB"), (std::vector<std::int32_t>{0, 1}));
  // The word pattern ignores case but the tag does not, so talk with "vb" is found alone although
  // walk also fits the pattern.
  EXPECT_EQ(tagged.ItemsWhichMatchBreakdown({u"*alk"}, 0x0409, 0, 1, u"vb"), (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(tagged.ItemsWhichMatchBreakdown({u"walk"}, 0x0409, 0, 1, u"JJ").empty());
}

namespace {

// Replaces the process-wide lemmatiser with word lists that a test fills in. They are read when a
// traversal runs, so filling them after construction is enough. The callbacks keep a pointer to
// this object, so it must stay where it is for as long as they are installed.
struct FakeLemmatiser {
  std::vector<std::pair<std::u16string, std::u16string>> lemmas;  // variant, head
  std::vector<std::u16string> matches, stops;
  FakeLemmatiser() {
    Lemmatiser().TraverseLemmasDoing = [this](TToolNumber, const TLemmaPairVisitor& v) {
      // The visitor gets a running number that starts at 1, together with the total.
      int n = 0;
      for (auto& [var, head] : lemmas) v(var.c_str(), head.c_str(), 0, true, false, ++n, int(lemmas.size()));
    };
    Lemmatiser().TraverseMatchesDoing = [this](TToolNumber, const TWordVisitor& v) {
      int n = 0;
      for (auto& w : matches) v(w.c_str(), 0, true, false, ++n, int(matches.size()));
    };
    Lemmatiser().TraverseStopsDoing = [this](TToolNumber, const TWordVisitor& v) {
      int n = 0;
      for (auto& w : stops) v(w.c_str(), 0, true, false, ++n, int(stops.size()));
    };
  }
  // Puts back an empty link, so that no callback is left pointing to an object that is gone.
  ~FakeLemmatiser() { Lemmatiser() = TLemmatiserLink{}; }
};

}  // namespace

// A variant found in the list moves under its head and stops being an entry of its own. The head
// mouse is missing and gets added for mice, while the variant "absent" is not in the list, so no
// entry is made for its head x.
TEST(WordLists, LemmasJoinUnderTheirHeads) {
  FakeLemmatiser lem;
  lem.lemmas = {{u"went", u"go"}, {u"goes", u"go"}, {u"mice", u"mouse"}, {u"absent", u"x"}};
  TVXBaseHolder h;
  TWordList l(&h, 5);
  for (const char* w : {"went", "go", "goes", "mice", "cat"}) l.AddWord(w);
  l.CheckLemmas(true);
  EXPECT_EQ(l.Words(), (std::vector<std::string>{"cat", "go", "mouse"}));
  // Three variants were joined: went and goes under go, mice under mouse.
  EXPECT_EQ(l.fJoinsMade, 3);
  ASSERT_TRUE(l.At(1)->GetHasJoined());
  EXPECT_EQ(l.At(1)->Private()->joined.size(), 2u);
  EXPECT_EQ(static_cast<TWordEntry*>(l.At(2)->Private()->joined[0].get())->word, "mice");
}

TEST(WordLists, MatchesAndStops) {
  FakeLemmatiser lem;
  lem.matches = {u"CAT", u"*og"};
  TVXBaseHolder h;
  TWordList l(&h, 5);
  for (const char* w : {"dog", "cat", "frog", "bird"}) l.AddWord(w);
  // CAT matches cat without regard to case, and *og takes dog and frog. The words are looked up
  // again afterwards, because their indexes need not be those in which they were added.
  EXPECT_EQ(l.CheckMatches(ma_mark), 3);
  EXPECT_TRUE(l.At(l.Find_WordStr(u"frog", 1))->matched);
  EXPECT_FALSE(l.At(l.Find_WordStr(u"bird", 1))->matched);
  EXPECT_EQ(l.CheckMatches(ma_unmark_all), 0);
  EXPECT_FALSE(l.At(l.Find_WordStr(u"frog", 1))->matched);
  // The result counts the entries kept, while the others are marked as deleted.
  EXPECT_EQ(l.CheckMatches(ma_keep_only), 3);
  EXPECT_TRUE(l.GetDeleted(l.Find_WordStr(u"bird", 1)));
  EXPECT_FALSE(l.GetDeleted(l.Find_WordStr(u"cat", 1)));
  // Patterns given in the call take the place of the lemmatiser's own, which would have matched
  // three words. Bird is counted although it was already marked as deleted.
  EXPECT_EQ(l.CheckMatches(ma_delete, 1, {u"bi*"}), 1);

  lem.stops = {u"the", u"of", u"absent"};
  TWordList s(&h, 5);
  for (const char* w : {"the", "cat", "of", "mat"}) s.AddWord(w);
  // Unlike the deletions above, stop words leave the list altogether. Their tally is kept by type
  // and by word length, and a stop word that is not in the list, such as "absent", adds nothing to
  // it.
  s.CheckStops();
  EXPECT_EQ(s.Words(), (std::vector<std::string>{"cat", "mat"}));
  EXPECT_EQ(s.stoplist_types, 2);
  EXPECT_EQ(s.stoplist_wordlengths[3], 1);
  EXPECT_EQ(s.stoplist_wordlengths[2], 1);
}
