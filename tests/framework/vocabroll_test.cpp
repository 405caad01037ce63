// The word list: entries and their stream, sorting and display data, building and editing.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/framework_settings.h"
#include "framework/stats_unit.h"
#include "framework/vocabroll_base.h"
#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"

using namespace vx;

namespace {

// A document with its statistics list, as the word list's operations read it.
struct Doc {
  TVendraxilholder holder{nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr};
  // Declared after holder because it takes its address. Members are built in this order and
  // destroyed in reverse, so the holder is there for the whole life of the statistics list.
  TVXStatsList stats{&holder, &MakeBlankEntry<TStatsEntry>, 0};
  Doc() { holder.StatsList = &stats; }
};

// The defaults keep the tables below short: {u"b", 2} is the word b with frequency 2, found in one
// text, with dispersion 0 and no affixes or set.
struct E {
  std::u16string word;
  int freq = 1;
  int texts = 1;
  float disp = 0;
  std::u16string prefix = u"", suffix = u"", set = u"";
};

// Adds the entries in the order given, without sorting, so a test can rely on the indexes of its
// table. The list keeps the address of d.holder, so the Doc has to outlive the returned list.
std::unique_ptr<TVXVocabroll> MakeList(Doc& d, const std::vector<E>& es, TVendraxilList kind = 0) {
  auto l = std::make_unique<TVXVocabroll>(&d.holder, &MakeBlankVocabrollEntry, 0, kind);
  for (const E& e : es) {
    TVocabroll_entry_rec r;
    r.word = l->NewWord(e.word);
    r.prefix = l->NewWord(e.prefix);
    r.suffix = l->NewWord(e.suffix);
    r.freq = e.freq;
    r.texts = e.texts;
    r.dispersion = e.disp;
    int i = l->Add(std::make_unique<TVocabrollEntry>(l.get(), r));
    // The set is not part of the record, so it can only be given once the entry is in the list.
    l->At(i)->SetCategoryString(e.set);
  }
  return l;
}

std::vector<std::u16string> Words(const TVXVocabroll& l) {
  std::vector<std::u16string> w;
  for (int i = 0; i < l.Count(); ++i) w.push_back(l.Entry(i)->MainWordOnly());
  return w;
}

// fFreqNums holds indexes into the entries, highest frequency first. With b 2, a 9 and c 2 it is
// 1, 2, 0, which reads here as a, c, b. An element beyond the last entry would break this loop.
std::vector<std::u16string> WordsByFreq(const TVXVocabroll& l) {
  std::vector<std::u16string> w;
  for (std::int32_t k : l.fFreqNums) w.push_back(l.Entry(k)->MainWordOnly());
  return w;
}

// A word list stream as a list of the given version stored it: ANSI words, no private data.
std::vector<std::uint8_t> StoredList(std::int32_t version, const std::vector<E>& es,
                                     const std::vector<std::int32_t>& order, std::uint8_t flags = 0) {
  // The order block comes first: one byte, the number of elements, then the elements. After it
  // come 16 bytes of header (version, kind, flags, a 16-bit value, entry count, a 32-bit value),
  // the sort block of 104 bytes and two single bytes. Other tests patch and cut the stream at
  // offsets worked out from this layout, so a change here has to be carried over to them.
  TMemoryStream m;
  m.WriteU8(0);
  m.WriteI32(std::int32_t(order.size()));
  for (std::int32_t o : order) m.WriteI32(o);
  m.WriteI32(version);
  m.WriteU8(0);  // list kind
  m.WriteU8(flags);
  m.WriteI16(0);
  m.WriteI32(std::int32_t(es.size()));
  m.WriteI32(0);
  std::array<std::uint8_t, 104> sort{};
  sort[12] = 1;
  sort[17] = 1;
  m.WriteBuffer(sort.data(), sort.size());
  m.WriteU8(0);  // ANSI
  m.WriteU8(0);
  // What an entry holds depends on the version: dispersion is there from 22 on, prefix and suffix
  // from 11 on. A reader that takes a field the version lacks, or skips one it has, is out of step
  // for all later entries.
  for (const E& e : es) {
    m.WriteI32(e.texts);
    m.WriteI32(e.freq);
    if (version >= 22) m.WriteValue(e.disp);
    std::vector<std::u16string> words{e.word};
    if (version >= 11) words.insert(words.end(), {e.prefix, e.suffix});
    for (const auto& w : words) WriteUnknownLengthPointer(m, Utf16ToAnsi(w, 1252).c_str(), false);
    m.WriteU8(0);
    m.WriteU8(0);
  }
  return m.Data();
}

// The entries are in alphabetical order and their frequencies fall, so the stored order {0, 1}
// fits. The first one has a value other than the default in each field that depends on the
// version, which makes a dropped field visible.
const std::vector<E> kTwo = {{u"cat", 5, 2, 0.5f, u"pre", u"suf"}, {u"dog", 3, 1, 0.25f}};

}  // namespace

// ---- entries and stream -----------------------------------------------------------------------

TEST(VocabrollStream, VersionRulesOnReadingAndWriting) {
  // The versions stand on both sides of each limit: 10 and 11 for the affixes, 21 and 22 for
  // dispersion. 24 is the version that saving writes.
  struct {
    std::int32_t version;
    bool dispersion, affixes;
  } cases[] = {{10, false, false}, {11, false, true}, {21, false, true}, {22, true, true}, {24, true, true}};
  for (const auto& c : cases) {
    Doc d;
    auto l = MakeList(d, {});
    TMemoryStream m(StoredList(c.version, kTwo, {0, 1}));
    ASSERT_TRUE(l->ReadFromStream(m)) << c.version << " " << l->LastStreamError();
    ASSERT_EQ(Words(*l), (std::vector<std::u16string>{u"cat", u"dog"}));
    const TVocabrollEntry& cat = *l->Entry(0);
    EXPECT_EQ(cat.data.freq, 5);
    EXPECT_EQ(cat.data.texts, 2);
    EXPECT_EQ(cat.GetDispersion(), c.dispersion ? 0.5f : 0.0f) << c.version;
    EXPECT_EQ(cat.MainWordPrefix(), c.affixes ? u"pre" : u"") << c.version;
    EXPECT_EQ(cat.MainWordSuffix(), c.affixes ? u"suf" : u"") << c.version;
    EXPECT_EQ(l->fStored.Has(kStoredDispersion), c.dispersion);
    EXPECT_EQ(l->fStored.Has(kStoredFieldsMissing), !c.dispersion);
    // Affixes make the grid show them.
    EXPECT_EQ(d.holder.ShowAffixes, c.affixes);

    TMemoryStream out;
    ASSERT_TRUE(l->SaveToStream(out));
    EXPECT_EQ(l->fVersion, 24);
    std::int32_t written;
    // The offset skips the first byte and the 4-byte count (5), then two order elements of 4 bytes
    // (8). Offset 13 is not aligned for a 32-bit read, hence the memcpy.
    std::memcpy(&written, out.Data().data() + 5 + 8, 4);  // after the order block: the version
    EXPECT_EQ(written, 24);
    out.SetPosition(0);
    auto back = MakeList(d, {});
    ASSERT_TRUE(back->ReadFromStream(out));
    EXPECT_EQ(back->Entry(0)->GetDispersion(), cat.GetDispersion());
    EXPECT_EQ(back->Entry(0)->MainWordSuffix(), cat.MainWordSuffix());
    // Ending exactly at the end shows that the reader takes as many bytes as the writer put out,
    // which equal field values alone would not prove.
    EXPECT_EQ(out.Position(), out.Size());
  }
}

TEST(VocabrollStream, StoredFlagsDecideTheScanForWordsAndAffixes) {
  // The space in "in the" makes it a cluster, "of" is a plain word and the suffix s is an affix,
  // so a scan of these two entries has all three flags to find.
  const std::vector<E> es = {{u"in the", 5, 1, 0, u"", u"s"}, {u"of", 2}};
  Doc d;
  auto scanned = MakeList(d, {});
  TMemoryStream m(StoredList(24, es, {0, 1}));
  ASSERT_TRUE(scanned->ReadFromStream(m));
  EXPECT_TRUE(scanned->fStored.Has(kStoredClusters));
  EXPECT_TRUE(scanned->fStored.Has(kStoredHasWords));
  EXPECT_TRUE(scanned->fStored.Has(kStoredAffixes));

  auto not_scanned = MakeList(d, {});
  // The same entries, but now the flags byte is not zero. The reader then keeps the stored flags
  // and does not look through the entries, so the cluster and the word go unreported.
  TMemoryStream m2(StoredList(24, es, {0, 1}, kStoredAffixes));
  ASSERT_TRUE(not_scanned->ReadFromStream(m2));
  EXPECT_FALSE(not_scanned->fStored.Has(kStoredClusters));
  EXPECT_FALSE(not_scanned->fStored.Has(kStoredHasWords));

  // A non-zero dispersion clears the flag in a list of another kind; zeros never set it.
  auto other_kind = MakeList(d, {}, 5);
  TMemoryStream m3(StoredList(24, kTwo, {0, 1}));
  // 5 bytes up to the order elements, 8 for the two elements and 4 for the version lead to the
  // list kind at offset 17.
  m3.Data()[5 + 8 + 4] = 5;  // the stored list kind
  ASSERT_TRUE(other_kind->ReadFromStream(m3));
  EXPECT_FALSE(other_kind->fStored.Has(kStoredDispersion));
  auto zeros = MakeList(d, {});
  TMemoryStream m4(StoredList(24, {{u"a"}, {u"b"}}, {0, 1}));
  ASSERT_TRUE(zeros->ReadFromStream(m4));
  EXPECT_FALSE(zeros->fStored.Has(kStoredDispersion));
}

TEST(VocabrollStream, EntriesLeftOutAreLeftOutOfTheOrderToo) {
  TVocabroll_index_settings_rec is = GetVocabrollIndexSettings();
  is.cluster.flags26[0] = 1;  // leave out clusters without "*"
  SetVocabrollIndexSettings(is);
  Doc d;
  auto l = MakeList(d, {{u"a b", 9}, {u"cat", 5}, {u"dog", 7}, {u"a * b", 8}});
  l->DoAnyFreqSorting();
  EXPECT_EQ(WordsByFreq(*l), (std::vector<std::u16string>{u"a b", u"a * b", u"dog", u"cat"}));
  TMemoryStream m;
  ASSERT_TRUE(l->SaveToStream(m));
  // Saving marks the entries it leaves out. "a b" is a cluster without a star and is marked; "a *
  // b" has the star and stays.
  EXPECT_TRUE(l->Entry(0)->not_for_saving);
  EXPECT_FALSE(l->Entry(3)->not_for_saving);
  std::int32_t n;
  // The count of order elements follows the first byte. It has to be 3, not 4, because "a b" is
  // gone from the order as well.
  std::memcpy(&n, m.Data().data() + 1, 4);
  EXPECT_EQ(n, 3);
  m.SetPosition(0);
  auto back = MakeList(d, {});
  ASSERT_TRUE(back->ReadFromStream(m));
  // Leaving out entry 0 moves the others down by one, so the order has to be renumbered: 0, 3, 2,
  // 1 in memory becomes 2, 1, 0 in the stream. With the old numbers, element 3 would point beyond
  // the three stored entries.
  EXPECT_EQ(Words(*back), (std::vector<std::u16string>{u"cat", u"dog", u"a * b"}));
  EXPECT_EQ(WordsByFreq(*back), (std::vector<std::u16string>{u"a * b", u"dog", u"cat"}));
  // The index settings are shared by the whole process, so the flag is put back for the tests that
  // follow.
  is.cluster.flags26[0] = 0;
  SetVocabrollIndexSettings(is);
}

TEST(VocabrollStream, AnOrderThatDoesNotFitIsMadeAfresh) {
  Doc d;
  auto l = MakeList(d, {});
  // Three entries stored out of order, with an order of two elements.
  TMemoryStream m(StoredList(24, {{u"pear", 1}, {u"apple", 4}, {u"fig", 2}}, {0, 1}));
  ASSERT_TRUE(l->ReadFromStream(m));
  EXPECT_EQ(Words(*l), (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
  EXPECT_EQ(WordsByFreq(*l), (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
  // An order naming an entry that is not there.
  auto bad = MakeList(d, {});
  // The number of elements is right this time, but 7 is no index into two entries. Checking the
  // count alone would let it through, and the lookup in WordsByFreq would then go out of range.
  TMemoryStream m2(StoredList(24, {{u"apple", 4}, {u"fig", 2}}, {0, 7}));
  ASSERT_TRUE(bad->ReadFromStream(m2));
  EXPECT_EQ(WordsByFreq(*bad), (std::vector<std::u16string>{u"apple", u"fig"}));
}

TEST(VocabrollStream, BadStreamsFailWithAReason) {
  const std::vector<std::uint8_t> good = StoredList(24, kTwo, {0, 1});
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + long(n)); };
  // Order block 1 + 4 + 8, header 16, sort block 104 and two single bytes: the first entry starts
  // at 135. It begins with texts, frequency and dispersion at 4 bytes each, so the length of its
  // first word is 12 bytes further on.
  const std::size_t first_entry = 1 + 4 + 8 + 16 + 104 + 2;
  std::vector<std::uint8_t> huge_word = good;
  const std::int32_t big = 0x7FFFFFFF;
  std::memcpy(huge_word.data() + first_entry + 12, &big, 4);
  // Each case breaks off or lies at another stage of reading. first_entry + 7 ends inside the
  // frequency, and first_entry + 12 + 4 + 1 leaves one letter of "cat" after its length. The huge
  // count and the huge word length announce far more than the stream holds.
  struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"negative count", {0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"huge count", {0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}},
      {"no count", {0, 1}},
      {"cut in the header", cut(1 + 4 + 8 + 6)},
      {"cut in the sort block", cut(1 + 4 + 8 + 16 + 50)},
      {"cut in an entry's figures", cut(first_entry + 7)},
      {"cut in a word", cut(first_entry + 12 + 4 + 1)},
      {"huge word length", huge_word},
  };
  for (const auto& c : cases) {
    Doc d;
    auto l = MakeList(d, {});
    TMemoryStream m(c.bytes);
    EXPECT_FALSE(l->ReadFromStream(m)) << c.what;
    EXPECT_NE(l->LastStreamError().find("Stream read error"), std::string::npos) << c.what;
    // A failed read may leave entries behind. Each of them still needs a word pointer, since other
    // code reads the words without asking whether the read succeeded.
    for (int i = 0; i < l->Count(); ++i) EXPECT_NE(l->Entry(i)->MainWordAsPointer(), nullptr);
  }
}

TEST(VocabrollEntries, CellsByColumnAndTheFrequencyGrid) {
  Doc d;
  auto l = MakeList(d, {{u"b", 2, 7}, {u"a", 9, 3}, {u"c", 2, 1}});
  l->DoAnyFreqSorting();
  // Equal frequencies: the later entry first.
  EXPECT_EQ(l->fFreqNums, (std::vector<std::int32_t>{1, 2, 0}));
  TVocabrollEntry& b = *l->Entry(0);
  EXPECT_EQ(b.GetAWordAsString(0, vc_freq), u"2");
  l->SetGridKind(kGridVocabrollByFreq);
  // The row, not the entry the method is called on, decides what is read in the frequency grid:
  // called on b, row 0 gives a, because fFreqNums[0] is 1.
  EXPECT_EQ(b.GetAWordAsString(0, vc_word), u"a");  // row 0 of the frequency grid
  EXPECT_EQ(b.GetAWordAsString(3, vc_word), u"");   // beyond the order: no entry
  EXPECT_EQ(l->ConvertedForFrequency(1, kGridVocabrollByFreq), 2);
  // row goes in as a row of the frequency grid and comes back as the index of the entry: 1 becomes
  // 2, the entry c.
  int row = 1;
  EXPECT_EQ(l->VocabrollData(true, row).texts, 1);
  EXPECT_EQ(row, 2);
  // Writing goes through the same conversion as reading, so this changes entry 1 and not b. Text
  // that is not wholly a number, like "12x" below, leaves the old value.
  b.SetAWordAsString(0, vc_texts, u"12");
  EXPECT_EQ(l->Entry(1)->data.texts, 12);
  b.SetAWordAsString(0, vc_texts, u"12x");
  EXPECT_EQ(l->Entry(1)->data.texts, 12);
  EXPECT_TRUE(l->fStateWord & kStateEdited);
  l->SetGridKind(kGridVocabroll);
  // Outside the frequency grid the row is not used: even with 99 the change lands on b itself.
  b.SetAWordAsString(99, vc_word, u"bee");
  b.SetAPrefixAsString(0, vc_word, u"un");
  b.SetAWordAsString(0, vc_set, u"animals");
  EXPECT_EQ(b.GetAWordPlusAffixesAsString(0, vc_word), u"unbee");
  EXPECT_EQ(b.GetAWordAsString(vc_set), u"animals");
  // The length takes in the affixes: "un" and "bee" make 5.
  EXPECT_EQ(b.MainWordLength(), 5);
  // Adding entries keeps one order element per entry, the new one last.
  l->AddABlankEntryWithMainWord(u"d");
  EXPECT_EQ(l->fFreqNums.size(), 4u);
  EXPECT_EQ(l->fFreqNums.back(), 3);
}

// ---- sorting and display ----------------------------------------------------------------------

TEST(VocabrollSorting, HeaderClicks) {
  Doc d;
  auto l = MakeList(d, {});
  TGridHead computed, entropy;
  computed.extra_type = 0;
  entropy.extra_type = 2;
  l->fGridHeadings.push_back(computed);  // column 9
  l->fGridHeadings.push_back(entropy);   // column 10
  // The style of the word column only matters for column 1 at level 0, and style 2 there also
  // depends on the cluster flag. An unknown style such as 9, and columns without a rule of their
  // own, fall back to alphabetical. At levels 1 and 2 the lemma and set columns keep their kinds,
  // while column 5 does not.
  struct {
    int level, column, style;
    bool clusters;
    int kind;
  } cases[] = {
      {0, 1, 0, false, vs_alphabetical},
      {0, 1, 1, false, vs_reverse_alphabetical},
      {0, 1, 2, true, vs_n_in_cluster},
      {0, 1, 2, false, vs_word_length},
      {0, 1, 3, false, vs_case_sensitive},
      {0, 1, 4, false, vs_prefix},
      {0, 1, 5, false, vs_suffix},
      {0, 1, 9, false, vs_alphabetical},
      {0, 4, 0, false, vs_consistency},
      {0, 5, 0, false, vs_consistency},
      {0, 6, 0, false, vs_dispersion},
      {0, 7, 0, false, vs_lemmas},
      {0, 8, 0, false, vs_set},
      {0, 9, 0, false, vs_computed},
      {0, 10, 0, false, vs_relative_entropy},
      {0, 2, 0, false, vs_alphabetical},
      {1, 5, 0, false, vs_alphabetical},
      {2, 5, 0, false, vs_alphabetical},
      {1, 7, 0, false, vs_lemmas},
      {2, 8, 0, false, vs_set},
      {1, 1, 2, true, vs_alphabetical},
  };
  for (const auto& c : cases) {
    l->fWordColumnStyle = std::uint8_t(c.style);
    l->fStored.Set(kStoredClusters, c.clusters);
    EXPECT_EQ(l->HeaderColumnToSortNeeded(c.level, c.column), c.kind)
        << "level " << c.level << " column " << c.column << " style " << c.style;
  }
  // Asking for a computed column also stores which one it was, so that the sort knows whose values
  // to fetch.
  l->HeaderColumnToSortNeeded(0, 9);
  EXPECT_EQ(l->parse_compute_sort_column, 9);
}

TEST(VocabrollSorting, EveryKindWithTies) {
  Doc d;
  const std::vector<E> es = {
      {u"bat", 4, 2, 0.5f, u"", u"s", u"zoo"},   {u"Apple", 1, 5, 0.1f, u"re", u"", u"farm"},
      {u"cab", 4, 2, 0.9f, u"re", u"s", u"zoo"}, {u"dab bed", 2, 1, 0.1f, u"", u"", u"farm"},
      {u"Eel", 3, 2, 0.0f, u"", u"", u"zoo"},
  };
  // The expected order of each kind, ascending; ties keep the alphabetical order.
  struct {
    int kind;
    std::vector<std::u16string> order;
  } cases[] = {
      {vs_alphabetical, {u"Apple", u"bat", u"cab", u"dab bed", u"Eel"}},
      {vs_case_sensitive, {u"bat", u"cab", u"dab bed", u"Apple", u"Eel"}},
      {vs_reverse_alphabetical, {u"cab", u"dab bed", u"Apple", u"Eel", u"bat"}},
      {vs_word_length, {u"Eel", u"bat", u"cab", u"Apple", u"dab bed"}},  // with affixes
      {vs_prefix, {u"bat", u"dab bed", u"Eel", u"Apple", u"cab"}},
      {vs_suffix, {u"Apple", u"dab bed", u"Eel", u"bat", u"cab"}},
      {vs_consistency, {u"dab bed", u"bat", u"cab", u"Eel", u"Apple"}},
      {vs_dispersion, {u"Eel", u"Apple", u"dab bed", u"bat", u"cab"}},
      {vs_set, {u"Apple", u"dab bed", u"bat", u"cab", u"Eel"}},
      {vs_n_in_cluster, {u"Apple", u"bat", u"cab", u"Eel", u"dab bed"}},
  };
  // Each kind starts from a fresh list sorted alphabetically, which fixes how ties come out. For
  // vs_word_length the lengths with affixes are Eel 3, bat 4, cab 6, Apple 7 and dab bed 7, and
  // the last two keep their alphabetical order.
  for (const auto& c : cases) {
    auto l = MakeList(d, es);
    l->DoAlphabeticalAscendingSort();
    l->Set1Sort(0, std::uint16_t(c.kind));
    l->DoASort(-1, 10, 20);  // the whole list, whatever the rows asked
    EXPECT_EQ(Words(*l), c.order) << ResStr(kVocabrollSortNames[std::size_t(c.kind)]);
    // Descending reverses the comparison, not the ties.
    l->SetMainSortAscending(false);
    l->DoASort(-1, 0, 0);
    // Only this kind has no ties among the five words, so its descending order is simply the
    // ascending one turned round.
    if (c.kind == vs_alphabetical)
      EXPECT_EQ(Words(*l), (std::vector<std::u16string>{u"Eel", u"dab bed", u"cab", u"bat", u"Apple"}));
  }
  // Lemmas, computed and relative entropy: by joined entries and by the columns' values.
  auto l = MakeList(d, {{u"go", 10}, {u"went", 6}, {u"goes", 4}, {u"cat", 3}, {u"cats", 3}, {u"dog", 8}});
  l->DoAlphabeticalAscendingSort();  // cat cats dog go goes went
  ASSERT_TRUE(l->Join(3, 5));        // went under go
  ASSERT_TRUE(l->Join(3, 4));        // goes under go
  ASSERT_TRUE(l->Join(0, 1));        // cats under cat
  // Joined entries stay in their places until Pack takes them out. That is why the three joins
  // above can all use the indexes noted after the sort; packing in between would shift them.
  l->Pack();
  ASSERT_EQ(Words(*l), (std::vector<std::u16string>{u"cat", u"dog", u"go"}));
  // The 0x8000 bit asks for descending order: go has two joined entries, cat one and dog none. The
  // next Set1Sort leaves the bit out and so sorts upwards.
  l->Set1Sort(0, vs_lemmas | 0x8000);
  l->DoASort(-1, 0, 0);
  EXPECT_EQ(Words(*l), (std::vector<std::u16string>{u"go", u"cat", u"dog"}));
  l->Set1Sort(0, vs_relative_entropy);  // dog 0, go 3 uneven forms, cat 2 even forms (100)
  l->DoASort(-1, 0, 0);
  EXPECT_EQ(Words(*l), (std::vector<std::u16string>{u"dog", u"go", u"cat"}));
  EXPECT_FLOAT_EQ(l->LemmasRelativeEntropy(2), 100.0f);
  TGridHead computed;
  computed.extra_type = 0;
  l->fGridHeadings.push_back(computed);
  // The callback gets the number of the extra column, 0 for column 9, and the row of the entry. It
  // returns the negative frequency, so ascending order puts go (-10) before dog (-8) and cat (-3).
  l->fOnParsedValue = [&](int extra, int row) { return extra == 0 ? -float(l->Entry(row)->data.freq) : 0.0f; };
  l->DoASort(9, 0, 0);  // a click on the computed column
  EXPECT_EQ(Words(*l), (std::vector<std::u16string>{u"go", u"dog", u"cat"}));
}

TEST(VocabrollSorting, FindingWordsAndTypedSearch) {
  Doc d;
  // Sorted, the list is apple, fig, fig with suffix s, pear. Two entries share the same main word,
  // so only a search that names the affixes can tell index 1 from index 2.
  auto l = MakeList(d, {{u"pear"}, {u"apple"}, {u"fig"}, {u"fig", 1, 1, 0, u"", u"s"}});
  l->DoAlphabeticalAscendingSort();
  PWord fig = l->NewWord(u"fig"), s = l->NewWord(u"s"), none = l->NewWord(u""), kiwi = l->NewWord(u"kiwi");
  EXPECT_EQ(l->Find_Word(fig, none, s), 2);
  EXPECT_EQ(l->Find_Word(fig, none, none), 1);
  // Without affixes either fig may be the one found, so the test looks at the word and not at the
  // index.
  EXPECT_EQ(l->Entry(l->Find_Word(fig))->MainWordOnly(), u"fig");
  EXPECT_EQ(l->Find_Word(kiwi), -1);
  // The limit of 2 covers indexes 0 and 1, and fig with the suffix s stands at 2.
  EXPECT_EQ(l->Find_Word(fig, none, s, 2), -1);  // only the first two entries
  // With typed_search and a descending main sort, different words compare the other way.
  l->fBaseWord = kiwi;
  l->fBasePrefix = l->fBaseSuffix = nullptr;
  // The sign is that of the entry against the base word: apple comes before kiwi, so it is
  // negative. The descending typed search turns it round, while equal words stay at 0 in both
  // directions.
  EXPECT_LT(l->CompareWithBaseWord(*l->Entry(0)), 0);
  l->typed_search = true;
  l->SetMainSortAscending(false);
  EXPECT_GT(l->CompareWithBaseWord(*l->Entry(0)), 0);
  l->fBaseWord = fig;
  EXPECT_EQ(l->CompareWithBaseWord(*l->Entry(1)), 0);
  l->typed_search = false;
  EXPECT_EQ(l->Find_PosWord(u"*", 0, false, true, true, 0), -1);
  // These words were made for searching and never put into an entry, so the test has to free them
  // itself.
  for (PWord w : {fig, s, none, kiwi}) DisposeWord(w);
}

TEST(VocabrollDisplay, NumbersOfTheColumns) {
  Doc d;
  // The shares are worked out from the statistics, not from the list: the token total is the base
  // for frequencies, and the number of statistics entries, four here, is the base for texts.
  d.stats.Overall_stats.tokens = 1000;
  for (int i = 0; i < 4; ++i) d.stats.Add(std::make_unique<TStatsEntry>(&d.stats, &d.holder));
  auto l = MakeList(d, {{u"a", 50, 2, 0.5f}, {u"in the *", 7, 1}, {u"go", 5, 1}});
  TVocabroll_entry_rec r;
  r.word = l->NewWord(u"went");
  r.freq = 3;
  l->Entry(2)->AddPrivateJoinInstance(std::make_unique<TVocabrollEntry>(l.get(), r));
  auto num = [&](int col, int row) { return l->NumericalData(col, row); };
  EXPECT_EQ(num(vc_row, 1).value, 2.0f);
  EXPECT_EQ(num(vc_freq, 0).value, 50.0f);
  EXPECT_FLOAT_EQ(num(vc_freq_share, 0).value, 5.0f);  // percent of 1000 tokens
  TarnbufSetInt("display_words_per_million", 0, 0, 1);
  // 50 of 1000 tokens is 5 percent or 50000 per million. The display setting is kept outside the
  // list, so it is set back to 0 below before the other columns are read.
  EXPECT_FLOAT_EQ(num(vc_freq_share, 0).value, 50000.0f);
  EXPECT_EQ(num(vc_freq_share, 0).display_kind, nd_per_million);
  TDrawgridDataRec cell;
  cell.column_title = u"%";
  EXPECT_EQ(l->CheckedPPMFormatHeading(vc_freq_share, cell), u"Per Million");
  TarnbufSetInt("display_words_per_million", 0, 0, 0);
  EXPECT_EQ(l->CheckedPPMFormatHeading(vc_freq_share, cell), u"%");
  EXPECT_FLOAT_EQ(num(vc_texts_share, 0).value, 50.0f);  // 2 of 4 texts
  EXPECT_EQ(num(vc_texts_share, 0).total, 4.0f);
  // Dispersion: shown for a word list with dispersion data, or in display mode 3.
  EXPECT_EQ(num(vc_dispersion, 0).value, 0.5f);
  l->fStored.Set(kStoredDispersion, false);
  EXPECT_EQ(num(vc_dispersion, 0).value, kNothingToShow);
  l->fDisplayMode = 3;
  EXPECT_EQ(num(vc_dispersion, 0).value, 0.5f);
  // For a list of kind 5 even display mode 3 does not bring the dispersion out, although the entry
  // has one.
  auto other = MakeList(d, {{u"a", 1, 1, 0.5f}}, 5);
  other->fDisplayMode = 3;
  EXPECT_EQ(other->NumericalData(vc_dispersion, 0).value, kNothingToShow);
  // Lemmas: the joined total, with the entry's own frequency unless it is a starred cluster.
  EXPECT_EQ(num(vc_lemmas, 2).value, 8.0f);
  EXPECT_EQ(num(vc_lemmas, 1).value, 0.0f);
  TarnbufSetInt("lemma_headword_freq_only", 0, 0, 1);
  EXPECT_EQ(num(vc_lemmas, 2).value, 5.0f);
  TarnbufSetInt("lemma_headword_freq_only", 0, 0, 0);
  // Row 9 is beyond the three entries and gives the value for nothing to show. On the next line, a
  // column number raised by 128 reads the same figure as the plain one.
  EXPECT_EQ(num(vc_freq, 9).value, kNothingToShow);
  EXPECT_EQ(num(128 + vc_freq, 0).value, 50.0f);
}

TEST(VocabrollDisplay, GridCellsForAViewModel) {
  Doc d;
  d.stats.Overall_stats.tokens = 100;
  auto l = MakeList(d, {{u"cat", 2, 1, 0, u"", u"s"}, {u"go", 5, 2}});
  TVocabroll_entry_rec r;
  r.word = l->NewWord(u"went");
  r.freq = 3;
  l->Entry(1)->AddPrivateJoinInstance(std::make_unique<TVocabrollEntry>(l.get(), r));
  l->DoAnyFreqSorting();  // go (8 with went), cat
  d.holder.ShowAffixes = true;
  int row = 1;
  TDrawgridDataRec word = l->DrawgridDataRec(vc_word, row, kGridVocabrollByFreq);
  EXPECT_EQ(row, 0);  // the entry the frequency grid shows at row 1
  EXPECT_EQ(word.text, u"cat");
  EXPECT_EQ(word.suffix, u"s");
  EXPECT_FALSE(word.numeric);
  row = 0;
  TDrawgridDataRec freq = l->DrawgridDataRec(vc_freq, row, kGridVocabrollByFreq);
  EXPECT_TRUE(freq.lemma);
  EXPECT_EQ(freq.number.value, 8.0f);  // the lemma's frequency
  // The last call left row at 1, the index of go among the entries. Without setting it back, the
  // next call would take that as grid row 1 and show cat.
  row = 0;
  TDrawgridDataRec share = l->DrawgridDataRec(vc_freq_share, row, kGridVocabrollByFreq);
  EXPECT_FLOAT_EQ(share.number.value, 8.0f);
  EXPECT_TRUE(share.coloured_percentages);
  row = 0;
  EXPECT_TRUE(l->DrawgridDataRec(vc_dispersion, row, kGridVocabrollByFreq).not_applicable);
  row = 0;
  EXPECT_EQ(l->DrawgridDataRec(vc_lemmas, row, kGridVocabrollByFreq).text, u"[1] go [2] went");
  TarnbufSetInt("lemma_omit_headword_in_vocabroll", 0, 0, 1);
  row = 0;
  // The numbers are given while the text is built: with the headword left out, went moves from [2]
  // to [1].
  EXPECT_EQ(l->DrawgridDataRec(vc_lemmas, row, kGridVocabrollByFreq).text, u"[1] went");
  TarnbufSetInt("lemma_omit_headword_in_vocabroll", 0, 0, 0);
  row = 5;
  EXPECT_FALSE(l->DrawgridDataRec(vc_word, row, kGridVocabrollByFreq).to_fill);
  EXPECT_EQ(l->Cumulative_distinguisher(), 2);
}

TEST(VocabrollDisplay, CloudSettingsAndHeadings) {
  Doc d;
  auto l = MakeList(d, {{u"b", 2}, {u"a", 9}});
  l->DoAnyFreqSorting();
  // The cloud follows the rows of the current grid, so a with frequency 9 comes before b, although
  // b is entry 0.
  l->SetGridKind(kGridVocabrollByFreq);
  EXPECT_EQ(l->GetNextCloudDatum().word, u"a");
  TWordCloudDatum second = l->GetNextCloudDatum();
  EXPECT_EQ(second.word, u"b");
  EXPECT_EQ(second.freq, 2);
  EXPECT_EQ(second.source, 2);
  // Past the last entry each call gives an empty datum instead of failing, but the cursor still
  // moves on: two words and two empty calls leave it at 4.
  for (int i = 0; i < 2; ++i) {
    TWordCloudDatum past = l->GetNextCloudDatum();
    EXPECT_TRUE(past.word.empty() && past.freq == 0 && past.source == 0);
  }
  EXPECT_EQ(l->fCloudCursor, 4);

  TVocabrollSettingsRec v = GetVocabrollSettings();
  v.max_texts = 77;
  v.max_word_length = 40;
  SetVocabrollSettings(v);
  const std::vector<std::string> lines = l->DetailsOfCurrentSettings();
  // The lines are checked by position, so a line added or moved in the settings text shifts the
  // indexes 4, 6 and 7 used below.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[4], "Maximum texts: 77");
  EXPECT_EQ(lines[6], "Maximum word length: 40");
  EXPECT_EQ(lines[7], "case sensitive: False");
  ASSERT_GE(l->fGridHeadings.size(), 9u);
  EXPECT_TRUE(l->IsASetColumnColumn(vc_set));
}

// ---- building and editing -----------------------------------------------------------------------

TEST(VocabrollImport, WordsFrequenciesAndTheStatistics) {
  Doc d;
  d.holder.MinWordLength = 2;
  const std::u16string long_word(60, u'x');
  auto l = MakeList(d, {{u"old"}});
  // The import replaces what the list held, so "old" disappears. "a" is shorter than the minimum
  // of 2 and is dropped together with its 9 occurrences. A total of 0 means that the list adds it
  // up itself: 6 + 2 + 2 = 10.
  const int total = l->ImportDataFromStringList({{u"the", 6}, {u"a", 9}, {long_word, 2}, {u"cat", 2}}, 0);
  EXPECT_EQ(total, 10);
  EXPECT_EQ(Words(*l), (std::vector<std::u16string>{u"cat", u"the", long_word}));
  const TOne_text_stats_rec& o = d.stats.Overall_stats;
  // The lengths count occurrences, not different words: "the" with 6 and "cat" with 2 make 8 at
  // length 3.
  EXPECT_EQ(o.word_lengths[3], 8);
  EXPECT_EQ(o.word_lengths[50], 2);  // longer words count at the last length
  EXPECT_EQ(o.word_lengths[2], 0);
  // The mean uses the true length of 60 even though the table above stops at 50: (24 + 120) / 10 =
  // 14.4.
  EXPECT_FLOAT_EQ(o.tokens_used.mean, (3.0f * 8 + 60.0f * 2) / 10);  // per token
  EXPECT_EQ(o.types, 3);
  EXPECT_EQ(o.filename, "imported");
  // rfind with position 0 can only match at the very start, so this is a test for the beginning of
  // the note; what follows varies with the user.
  EXPECT_EQ(d.holder.MainNotes()[0].rfind("Word list imported by the user ", 0), 0u);
  EXPECT_EQ(d.holder.MainNotes()[1], "Language: English");
  EXPECT_FLOAT_EQ(l->NumericalData(vc_freq_share, 1).value, 60.0f);

  // A maximum word length cuts with "+"; a total given is the share's basis.
  TTextsett_rec32 ts = DefaultTextSettings();
  ts.max_word_length = 4;
  d.holder.CopyTextSettings(ts);
  // "elephant" keeps three letters so that with the "+" it is exactly 4 long, and it counts at
  // length 4. The share is 10 of the given 5000, 0.2 percent, not 10 of the 15 in the list.
  EXPECT_EQ(l->ImportDataFromStringList({{u"elephant", 10}, {u"cat", 5}}, 5000), 5000);
  EXPECT_EQ(Words(*l), (std::vector<std::u16string>{u"cat", u"ele+"}));
  EXPECT_EQ(d.stats.Overall_stats.word_lengths[4], 10);
  EXPECT_FLOAT_EQ(l->NumericalData(vc_freq_share, 1).value, 0.2f);
}

TEST(VocabrollEditing, EqualWordsMerge) {
  Doc d;
  // The columns are the two frequencies, the index to delete, the index to keep and the merged
  // frequency. The rarer entry goes, and on a tie the first one does.
  for (auto [f1, f2, deleted, kept, sum] :
       std::vector<std::array<int, 5>>{{7, 3, 1, 0, 10}, {3, 7, 0, 1, 10}, {4, 4, 0, 1, 8}}) {
    auto l = MakeList(d, {});
    l->ImportDataFromStringList({{u"cat", f1}, {u"cat", f2}, {u"dog", 1}}, 0);
    T2StringsAnd2IntegersList pairs = l->CheckForEqualStrings();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].int1, deleted);
    EXPECT_EQ(pairs[0].int2, kept);
    EXPECT_EQ(pairs[0].s1, u"cat");
    l->MergeEqualWords(pairs[0]);
    EXPECT_TRUE(l->GetDeleted(deleted));
    EXPECT_EQ(l->Entry(kept)->data.freq, sum);
    EXPECT_EQ(l->Entry(kept)->data.texts, 0);
  }
  // Words that differ only in case are equal under the case-insensitive comparison.
  auto l = MakeList(d, {{u"The", 2}, {u"the", 5}});
  EXPECT_TRUE(l->CheckForEqualStrings().empty());
  // my_default_sort is a global that decides how words are compared, so it is set back to 0 for
  // the tests that follow.
  my_default_sort = 1;
  EXPECT_EQ(l->CheckForEqualStrings().size(), 1u);
  my_default_sort = 0;
}

TEST(VocabrollEditing, JoinClusters) {
  Doc d;
  // With small_to_large the shorter cluster goes under the longer one, otherwise the other way
  // round. Only whole words count: "the" goes under "the end" but not under "then". An empty
  // first_joined means that nothing is joined.
  struct {
    bool small_to_large;
    std::vector<std::u16string> words;
    std::vector<std::u16string> heads;
    std::u16string first_joined;
  } cases[] = {
      {true, {u"in the", u"in the end"}, {u"in the end"}, u"in the"},
      {false, {u"in the", u"in the end"}, {u"in the"}, u"in the end"},
      {true, {u"the end", u"in the end"}, {u"in the end"}, u"the end"},  // ends the longer one
      {true, {u"the", u"the end", u"then"}, {u"the end", u"then"}, u"the"},
      {true, {u"of the", u"of them"}, {u"of the", u"of them"}, u""},  // only begins it
  };
  for (const auto& c : cases) {
    std::vector<E> es;
    for (const auto& w : c.words) es.push_back({w});
    auto l = MakeList(d, es);
    l->JoinClusters(c.small_to_large);
    // JoinClusters removes the joined entries from the list itself; only the heads are left
    // without a call to Pack.
    EXPECT_EQ(Words(*l), c.heads) << Utf16ToUtf8(c.words[0]);
    if (!c.first_joined.empty()) {
      ASSERT_TRUE(l->Entry(0)->GetHasJoined());
      EXPECT_EQ(static_cast<TVocabrollEntry&>(*l->Entry(0)->Private()->joined[0]).MainWordOnly(), c.first_joined);
    }
  }
}

TEST(VocabrollEditing, MergeTakesNewWordsAndAddsTheOthers) {
  Doc d;
  auto mine = MakeList(d, {{u"cat", 2, 1}, {u"dog", 5, 2}});
  auto other = MakeList(d, {{u"dog", 3, 1}, {u"cat", 1, 1}});
  EXPECT_TRUE(mine->MergeWith(*other));
  EXPECT_EQ(Words(*mine), (std::vector<std::u16string>{u"cat", u"dog"}));
  // Words found in both lists are added up, whatever their order in the other list: cat 2 + 1 = 3,
  // and the texts of dog 2 + 1 = 3.
  EXPECT_EQ(mine->Entry(0)->data.freq, 3);
  EXPECT_EQ(mine->Entry(1)->data.texts, 3);
  EXPECT_EQ(other->Count(), 2);  // it keeps what was not taken

  // New words move over, with their joined words; a joined word found here adds to it.
  auto more = MakeList(d, {{u"go", 4, 1}, {u"ant", 1, 1}});
  TVocabroll_entry_rec r;
  r.word = more->NewWord(u"dog");
  r.freq = 10;
  more->Entry(0)->AddPrivateJoinInstance(std::make_unique<TVocabrollEntry>(more.get(), r));
  r.word = more->NewWord(u"went");
  r.freq = 6;
  more->Entry(0)->AddPrivateJoinInstance(std::make_unique<TVocabrollEntry>(more.get(), r));
  EXPECT_TRUE(mine->MergeWith(*more));
  EXPECT_EQ(more->Count(), 0);
  EXPECT_EQ(Words(*mine), (std::vector<std::u16string>{u"ant", u"cat", u"dog", u"go", u"went"}));
  // dog had 5, got 3 from the first merge and now 10 from the word joined under go. went was not
  // here yet and gets an entry of its own.
  EXPECT_EQ(mine->Entry(2)->data.freq, 18);
  // An entry that moves has to change its parent as well, or it would go on pointing to a list
  // that may be destroyed before this one.
  EXPECT_EQ(mine->Entry(3)->Parent(), mine.get());
  // Case counts when the settings ask for it.
  auto upper = MakeList(d, {{u"Cat", 1, 1}});
  TVocabrollSettingsRec v = GetVocabrollSettings();
  v.case_sensitive = 1;
  SetVocabrollSettings(v);
  EXPECT_TRUE(mine->MergeWith(*upper));
  // With case counted, "Cat" is a new word beside "cat" and makes six entries. Without it, the
  // second "Cat" below finds a match and the count stays at six.
  EXPECT_EQ(mine->Count(), 6);
  v.case_sensitive = 0;
  SetVocabrollSettings(v);
  auto upper2 = MakeList(d, {{u"Cat", 1, 1}});
  EXPECT_TRUE(mine->MergeWith(*upper2));
  EXPECT_EQ(mine->Count(), 6);
  // The merges compare by case in two different ways but have to leave the global comparison as
  // they found it, since other searches and sorts use it.
  EXPECT_EQ(my_default_sort, 0);
}

TEST(VocabrollEditing, LemmasTextsAndTheIndexsExtras) {
  Doc d;
  auto l = MakeList(d, {{u"cat", 2, 1, -0.5f}, {u"go", 5, 2}, {u"cats", 1, 1}, {u"went", 12, 3}, {u"goes", -5, 1}});
  l->DoAlphabeticalAscendingSort();  // cat cats go goes went
  ASSERT_TRUE(l->Join(2, 4));
  ASSERT_TRUE(l->Join(2, 3));
  ASSERT_TRUE(l->Join(0, 1));
  l->Pack();
  // Joined words are listed in the order they were joined, not alphabetically: went was joined
  // before goes.
  EXPECT_EQ(l->LemmaListFromThisList(), (std::vector<std::u16string>{u"cat -> cats", u"go -> went,goes"}));
  // With the joined words, go has 5 + 12 - 5 = 12; a negative frequency is added as it stands.
  // Without them it is go's own 5.
  EXPECT_EQ(l->CorrectFreq(1, true), 12);
  EXPECT_EQ(l->CorrectFreq(1, false), 5);

  std::vector<std::pair<std::u16string, int>> calls;
  TIndexExtrasLink link;
  // Stands for the index: it returns 40 as the number of the head, and each variant has to come
  // with that same number. The heads get the lemma total, the variants their own frequency as a
  // negative number; goes, already at -5, is not turned round.
  link.AddHeadWordToExtras = [&](bool unicode, const void* w, int total) {
    calls.emplace_back(u"head " + l->PointerToString(w), total);
    return 40;
  };
  link.AddVariantToExtras = [&](bool, const void* w, int head, int freq) {
    EXPECT_EQ(head, 40);
    calls.emplace_back(l->PointerToString(w), freq);
    return 0;
  };
  l->CopyLemmasToIndex(link);
  EXPECT_EQ(calls, (std::vector<std::pair<std::u16string, int>>{
                       {u"head cat", 3}, {u"cats", -1}, {u"head go", 12}, {u"went", -12}, {u"goes", -5}}));

  // Texts recounted over the places of the head and its joined words.
  l->CheckLemmasForConsistency([](const std::u16string& w) {
    if (w == u"go") return std::vector<std::int32_t>{1, 1, 4};
    if (w == u"went") return std::vector<std::int32_t>{4, 7};
    return std::vector<std::int32_t>{2};
  });
  EXPECT_EQ(l->Entry(1)->data.texts, 4);  // texts 1, 4, 7 and 2
  EXPECT_EQ(l->Entry(0)->data.texts, 1);
  EXPECT_EQ(l->Entry(0)->GetDispersion(), 0.5f);
  EXPECT_TRUE(l->fStored.Has(kStoredDispersion));
}

TEST(VocabrollEditing, SmallEdits) {
  Doc d;
  d.holder.SetUnicode(true);  // an ANSI word cannot hold a zero-width space
  auto l = MakeList(d, {{u"<p>", 3}, {u"cat", 2}, {u"dog", 5}});
  l->DeleteAllTaggedWords(true);
  EXPECT_TRUE(l->GetDeleted(0));
  EXPECT_FALSE(l->GetDeleted(1));
  // The second call does not add to the first: it marks the words without tags and takes the mark
  // off "<p>".
  l->DeleteAllTaggedWords(false);
  EXPECT_FALSE(l->GetDeleted(0));
  EXPECT_TRUE(l->GetDeleted(2));
  l->AddASpaceToWordNumber(1);
  EXPECT_EQ(l->Entry(1)->MainWordOnly(), u"cat\u200B");
  // There is no entry 9, so nothing happens; Remove(7) below is ignored in the same way.
  l->AddASpaceToWordNumber(9);
  // Entries marked as deleted still count: cat and dog are marked at this point, and the sum is 3
  // + 2 + 5 = 10.
  EXPECT_EQ(l->ComputedCurrentTokens(), 10);
  l->RecomputeTokens();
  EXPECT_EQ(d.stats.Overall_stats.running_words_in_list, 10);
  l->Remove(0);
  l->Remove(7);
  EXPECT_EQ(l->Count(), 2);
  // Removing an entry takes its element out of the frequency order too, so there is still one
  // element for each entry.
  EXPECT_EQ(l->fFreqNums.size(), 2u);
}
