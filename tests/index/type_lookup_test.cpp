#include <gtest/gtest.h>

#include "index/index_test_util.h"

using namespace vx;
using vxtest::ParseText;

namespace {
// The tree's own answer, without the handler's table.
TIndexTypeRec* tree_answer(TIndexHandler& h, std::uint32_t w) {
  TIndexTypeRec key{};
  key.word_type_num = w;
  h.TypeIndexTree->current.this_ = &key;
  anything_ptr n = h.TypeIndexTree->WhereIs(h.TypeIndexTree->current);
  h.TypeIndexTree->current.this_ = nullptr;
  return n ? static_cast<TIndexTypeRec*>(n->this_) : nullptr;
}
}  // namespace

// The look-up by type number answers as the type tree does, also after the tree changes under
// it: a reload frees the records the table pointed to, and an insertion adds a number.
TEST(TypeLookup, FollowsTheTypeTreeThroughChanges) {
  vxtest::UseScratchSettings();
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  const std::string base = dir.file("t");
  vxtest::BuildIndex(base, {ParseText("a b a c")}, holder);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  h.IndexSettings.min_freq_at_load = 1;
  ASSERT_TRUE(h.LoadedTheFiles());
  for (std::uint32_t w : {0u, 1u, 2u, 3u, 99u, 0x10000000u, 0xFFFFFFFFu})
    EXPECT_EQ(h.PointerFromWordType(w), tree_answer(h, w)) << w;
  EXPECT_EQ(h.WidestringFromPointer(h.WordFromWordType(2)), "c");

  ASSERT_TRUE(h.ReloadAllTypes());
  TIndexTypeRec* a = h.PointerFromWordType(0);
  EXPECT_EQ(a, tree_answer(h, 0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(h.WidestringFromPointer(a->w), "a");

  auto* extra = new TIndexTypeRec{};  // the tree owns its records
  extra->word_type_num = 7;
  auto* flagged = new TIndexTypeRec{};
  flagged->word_type_num = 0x20000001u;  // a number the table does not index
  for (TIndexTypeRec* r : {extra, flagged}) {
    h.TypeIndexTree->current.this_ = r;
    h.TypeIndexTree->Add_One(h.TypeIndexTree->current);
  }
  h.TypeIndexTree->current.this_ = nullptr;
  EXPECT_EQ(h.PointerFromWordType(7), extra);
  EXPECT_EQ(h.PointerFromWordType(0x20000001u), flagged);
  EXPECT_EQ(h.PointerFromWordType(5), nullptr);
  h.TypeIndexTree->Clear();
  EXPECT_EQ(h.PointerFromWordType(0), nullptr);
}

// The look-up by word keeps no copy of records a reload of the types has freed.
TEST(TypeLookup, ByWordAfterTheTypesAreReadAgain) {
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  const std::string base = dir.file("t");
  vxtest::BuildIndex(base, {ParseText("a b a c")}, holder);
  TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
  ASSERT_TRUE(h.LoadedTheFiles());
  const std::uint32_t b = h.WordNumberFromWord("b");
  ASSERT_NE(b, 0xFFFFFFFFu);
  ASSERT_TRUE(h.ReloadAllTypes());
  EXPECT_EQ(h.WordNumberFromWord("b"), b);
  EXPECT_EQ(h.WordNumberFromWord("c"), TypeRecWithoutTextMarker(h.PointerFromWordType(2)->word_type_num));
}
