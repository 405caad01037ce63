// The word list built from, and checked against, a word index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "framework/stats_unit.h"
#include "framework/vocabroll_base.h"
#include "framework/work_derived.h"
#include "index/index_test_util.h"
#include "index/vocabroll_index_data.h"
#include "platform/vx_lemmatiser.h"

using namespace vx;
using vxtest::ParseText;

namespace {

// Gives an empty string unless the variable is set and its .tokens file exists, and the caller
// then skips its test.
std::string brown_base() {
  const char* e = std::getenv("VX_BROWN_INDEX");
  if (!e || !*e || !std::filesystem::exists(std::string(e) + ".tokens")) return {};
  return e;
}

// Lists built by ListFromIndex go on using this holder, so a Doc must be declared before its list
// and outlive it.
struct Doc {
  TVendraxilholder holder{nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr};
};

// The holder takes the index's Unicode setting, statistics and handler before the list is filled
// from the type tree. It only borrows them, so the handler must outlive its use. The check is an
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
std::unique_ptr<TVXVocabroll> ListFromIndex(Doc& d, TIndexHandler& h) {
  d.holder.SetUnicode(h.Holder()->Unicode());
  d.holder.StatsList = h.Stats();
  d.holder.WordIndex = &h;
  auto l = std::make_unique<TVXVocabroll>(&d.holder, &MakeBlankVocabrollEntry, 0, 0);
  EXPECT_TRUE(LoadedIndexData(*l, *h.TypeIndexTree, h.IndexSettings.cluster, 0));
  return l;
}

}  // namespace

TEST(VocabrollFromIndex, BrownTypesTokensFrequencyOrderAndSelfMerge) {
  const std::string base = brown_base();
  if (base.empty()) GTEST_SKIP() << "no Brown index (run scripts/brown_index.sh)";
  TVXBaseHolder index_holder;
  TIndexHandler h(&index_holder, nullptr, base, ifomReadOnly);
  // Set before loading, so that no rare type is left out and the token total can match the
  // index's.
  h.IndexSettings.min_freq_at_load = 1;
  ASSERT_TRUE(h.LoadedTheFiles());
  Doc d;
  auto l = ListFromIndex(d, h);
  // Every type of the index once, with its frequency: the tokens add up to the index's.
  std::vector<std::pair<std::int32_t, std::u16string>> types;
  h.TypeIndexTree->Traverse([&](anything_ptr& item) {
    auto* r = static_cast<TIndexTypeRec*>(item->this_);
    types.emplace_back(r->freq, h.WordText16(r->w));
  });
  EXPECT_EQ(l->Count(), int(types.size()));
  EXPECT_EQ(l->Count(), h.overall_index_types);
  EXPECT_EQ(l->ComputedCurrentTokens(), h.CurrentTokenIndexSize());
  EXPECT_GT(l->fHighestFreq, 60000);
  EXPECT_TRUE(l->DataHasAssociatedIndexData());

  l->DoASort(-1, 0, l->Count() - 1);
  // Equal frequencies may come out in any order here, so only the top ten rows are compared, where
  // the words' frequencies need to differ.
  std::sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  l->SetGridKind(kGridVocabrollByFreq);
  for (int row = 0; row < 10; ++row) {
    int r = row;
    const TVocabroll_entry_rec e = l->VocabrollData(true, r);
    EXPECT_EQ(l->PointerToString(e.word), types[std::size_t(row)].second) << row;
    EXPECT_EQ(e.freq, types[std::size_t(row)].first) << row;
  }
  EXPECT_EQ(l->Entry(l->fFreqNums[0])->MainWordOnly(), u"the");

  // Merged with a second list of the same index, every frequency and text count doubles.
  Doc d2;
  // One list is merged in and the other stays as it was, to give the frequencies before the merge.
  // Sorting the reference alphabetically lines its rows up with the merged list's.
  auto copy = ListFromIndex(d2, h);
  auto reference = ListFromIndex(d2, h);
  reference->DoAlphabeticalAscendingSort();
  ASSERT_TRUE(l->MergeWith(*copy));
  ASSERT_EQ(l->Count(), reference->Count());
  int doubled = 0;
  for (int i = 0; i < l->Count(); ++i) {
    ASSERT_EQ(l->Entry(i)->MainWordOnly(), reference->Entry(i)->MainWordOnly()) << i;
    doubled += l->Entry(i)->data.freq == 2 * reference->Entry(i)->data.freq &&
               l->Entry(i)->data.texts == 2 * reference->Entry(i)->data.texts;
  }
  EXPECT_EQ(doubled, l->Count());
}

TEST(VocabrollFromIndex, StopListTextsOfLemmasAndExtras) {
  vxtest::UseScratchSettings();
  vxtest::TempDir dir;
  TVXBaseHolder index_holder;
  const std::string base = dir.file("t");
  vxtest::BuildIndex(base, {ParseText("go went the cat"), ParseText("went dog the"), ParseText("go the")},
                     index_holder);
  TIndexHandler h(&index_holder, nullptr, base, ifomReadOnly);
  h.IndexSettings.min_freq_at_load = 1;
  ASSERT_TRUE(h.LoadedTheFiles());

  // The stop list belongs to the tool, not to the document, so it must be loaded before the list
  // is built and is cleared straight after. It takes "the" out of the index's five types, leaving
  // four.
  ASSERT_EQ(LoadedOneFromText(current_tool_var, "the\n", "stop.txt", kStopList, {}, {}, 0x0409, false), 1);
  Doc d;
  d.holder.Using_Stoplist = true;
  auto l = ListFromIndex(d, h);
  ClearOne(current_tool_var, kStopList);
  l->DoAlphabeticalAscendingSort();
  ASSERT_EQ(l->Count(), 4);  // cat dog go went
  EXPECT_EQ(l->Entry(3)->MainWordOnly(), u"went");
  EXPECT_EQ(l->Entry(3)->data.texts, 2);
  EXPECT_EQ(TextNumbersOfWord(h, u"went"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_TRUE(TextNumbersOfWord(h, u"absent").empty());

  // went under go: its texts are recounted from the index (the document's own, or one opened
  // for the check), over go's texts 1 and 3 and went's 1 and 2.
  ASSERT_TRUE(l->Join(2, 3));
  l->Pack();
  // Zeroed so that the 3 can only come from a recount. Text 1 holds both words and counts once:
  // texts 1, 2 and 3, not 2 + 2 = 4.
  l->Entry(2)->data.texts = 0;
  CheckLemmasForConsistency(*l, base);
  EXPECT_EQ(l->Entry(2)->data.texts, 3);
  d.holder.WordIndex = nullptr;
  l->Entry(2)->data.texts = 0;
  // With no index on the holder and none at this path, the check leaves the count as it stands.
  CheckLemmasForConsistency(*l, dir.file("missing"));
  EXPECT_EQ(l->Entry(2)->data.texts, 0);
  // The next check has to open the index from its path, and that must not change the Unicode
  // setting of the document's holder.
  const bool unicode = d.holder.Unicode();
  CheckLemmasForConsistency(*l, base);
  EXPECT_EQ(l->Entry(2)->data.texts, 3);
  EXPECT_EQ(d.holder.Unicode(), unicode);
  CopyLemmasToIndex(*l, h);  // the index looks the words up; nothing else changes
  EXPECT_EQ(l->Count(), 3);
}
