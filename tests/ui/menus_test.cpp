#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/vx_defs.h"
#include "platform/vx_log.h"
#include "support/suite_home.h"
#include "ui/ToolPagesU.h"
#include "ui/customise_menuU.h"
#include "ui/tool_data_module.h"
#include "ui/ui_settings.h"

namespace vx {
namespace {

class MenusTest : public ::testing::Test {
 protected:
  vxtest::ScopedSuiteHome home;
  void SetUp() override {
    current_tool_var = 4;
    global_keeping_log = false;
  }
};

std::set<int> Tags(const TTagSet& s) {
  std::set<int> out;
  for (int t = 0; t <= kMaxMenuTag; ++t)
    if (s.test(t)) out.insert(t);
  return out;
}

TEST_F(MenusTest, ShortcutTextsRoundTrip) {
  struct Case {
    const char* text;
    TShortCut code;
    const char* back;
  };
  const Case cases[] = {
      {"Ctrl+N", kScCtrl | 'N', "Ctrl+N"},
      {"Shift+Alt+F5", kScShift | kScAlt | 0x74, "Shift+Alt+F5"},
      {"Ctrl+Shift+F6", kScCtrl | kScShift | 0x75, "Shift+Ctrl+F6"},
      {"F1", 0x70, "F1"},
      {"Del", 0x2E, "Del"},
      {"Ctrl+Alt+E", kScCtrl | kScAlt | 'E', "Ctrl+Alt+E"},
      {"", 0, ""},
      {"Ctrl+", 0, ""},
      {"Hyper+Q", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToShortCut(c.text), c.code) << c.text;
    EXPECT_EQ(ShortCutToText(c.code), c.back) << c.text;
  }
  EXPECT_EQ(StripHotkey("&Print..."), "Print...");
  EXPECT_EQ(StripHotkey("Stop-, Lemma- && Matchlists"), "Stop-, Lemma- & Matchlists");
}

TEST_F(MenusTest, CommandTableHasEveryMenuAndCustomisableSet) {
  EXPECT_EQ(CustomisableMenuTags.count(), 134u);
  TDataModuleVendraxil dm;
  ASSERT_EQ(dm.MainMenuItems().size(), 7u);
  for (auto& t : dm.MainMenuItems()) EXPECT_EQ(t->Tag, -999);
  // Every command tag 0..231 on an item is unique except the shared separators and "Tag display".
  std::map<int, int> seen;
  for (TMenuItem* m : dm.main_menu_list)
    if (m->Tag > 0) ++seen[m->Tag];
  for (auto [tag, n] : seen) EXPECT_EQ(n, 1) << tag;
  EXPECT_EQ(dm.FindByName("Exit1")->Tag, 91);
  EXPECT_EQ(dm.FindByName("Exit1")->ShortCut, kScAlt | 'X');
  EXPECT_EQ(dm.FindByName("FastExit1")->Tag, -1);
  EXPECT_EQ(dm.FindByTag(161), nullptr);  // "Last file" is on no menu item
  // Customisable captions lost their hot-key markers; submenus kept theirs.
  EXPECT_EQ(dm.FindByTag(4)->Caption, "Print...");
  EXPECT_EQ(dm.FindByTag(-79)->Caption, "Save &As");
  EXPECT_EQ(dm.CustomisableMenuItems.Count(), [&] {
    int n = 0;
    for (TMenuItem* m : dm.main_menu_list)
      if (m->Tag >= 0 && CustomisableMenuTags.test(m->Tag) && !m->IsSeparator() && m->Count() == 0 && m->Caption != "o")
        ++n;
    return n;
  }());
}

TEST_F(MenusTest, CaptionsStableAcrossRebuilds) {
  TDataModuleVendraxil dm;
  std::vector<std::string> first;
  for (TMenuItem* m : dm.main_menu_list) first.push_back(m->Caption);
  dm.RebuildCustomisableLists();
  dm.UpdateAllMenuShortCutsFromDuvovar();
  dm.RebuildCustomisableLists();
  std::vector<std::string> again;
  for (TMenuItem* m : dm.main_menu_list) again.push_back(m->Caption);
  EXPECT_EQ(first, again);
  TDataModuleVendraxil dm2;  // a second module built from the same table reads the same
  std::vector<std::string> other;
  for (TMenuItem* m : dm2.main_menu_list) other.push_back(m->Caption);
  EXPECT_EQ(first, other);
  // Sorted by caption, case-insensitively, with the parent's caption in front.
  for (int i = 1; i < dm.CustomisableMenuItems.Count(); ++i) {
    TMyMenuItemHolder a(dm.CustomisableMenuItems.MenuItemAt(i - 1));
    TMyMenuItemHolder b(dm.CustomisableMenuItems.MenuItemAt(i));
    EXPECT_LE(CompareMenuItemsByCaption(a, b), 0);
  }
}

TEST_F(MenusTest, ListKindTableRowsAndChanges) {
  EXPECT_EQ(
      MenuTagsForListType(30, 29),
      TagSetFromText("0, 2, 3, 8, 22, 24, 26, 28, 38, 51, 60-66, 69, 71, 80, 81, 91, 103, 144, 145, 160, 161, 207"));
  EXPECT_EQ(MenuTagsForListType(25, 29), TagSetFromText("3, 8, 60-66, 69, 71, 80, 91, 144, 145, 161, 207"));
  EXPECT_EQ(MenuTagsForListType(22, 29), MenuTagsForListType(21, 29) & ~TagSetFromText("2, 130"));
  EXPECT_EQ(MenuTagsForListType(57, 29), MenuTagsForListType(35, 29));  // default row
  EXPECT_TRUE(MenuTagsForListType(32, 29).none());
  global_keeping_log = true;
  EXPECT_TRUE(MenuTagsForListType(41, 29).none());
  EXPECT_TRUE(MenuTagsForListType(30, 29).test(56));
  global_keeping_log = false;
  // A lemmatisable kind gains the marking and joining commands.
  EXPECT_EQ(Tags(MenuTagsForListType(31, 29)), (std::set<int>{18, 19, 20, 47, 167, 208}));
  EXPECT_TRUE(MenuTagsForListType(1, 29).test(18));
  EXPECT_FALSE(MenuTagsForListType(1, 29).test(48));
  // Grid kinds 6 and 7 add sorts for the word-list kinds only.
  EXPECT_TRUE(MenuTagsForListType(0, 7).test(89));
  EXPECT_TRUE(MenuTagsForListType(0, 6).test(202));
  EXPECT_FALSE(MenuTagsForListType(30, 6).test(202));
  current_tool_var = 5;
  EXPECT_FALSE(MenuTagsForListType(25, 29).test(8));
  current_tool_var = 0;
  EXPECT_TRUE(MenuTagsForListType(25, 29).test(72));
}

TEST_F(MenusTest, FittingForTheBraidletResult) {
  TDataModuleVendraxil dm;
  TOneToolWindowList pages;
  int clicked = -1;
  pages.FitMenuToListType(
      dm, [&](TMenuItem* m) { clicked = m->Tag; }, 30, 29);
  std::set<int> visible;
  for (TMenuItem* m : dm.main_menu_list)
    if (m->Visible && m->Tag >= 0) visible.insert(m->Tag);
  // The kind's set, less "active column" (no object) and "Last file" (on no item).
  std::set<int> expected = Tags(MenuTagsForListType(30, 29));
  expected.erase(207);
  expected.erase(161);
  EXPECT_EQ(visible, expected);
  EXPECT_TRUE(FittedSpecialTags.none());
  EXPECT_FALSE(dm.FindByTag(-1)->Visible);  // Fast Exit has no children
  EXPECT_TRUE(dm.FindByTag(-79)->Visible);  // Save As: its children are wanted
  EXPECT_EQ(dm.FindByTag(66)->Caption, "Braidlet settings");
  dm.FindByTag(91)->Click();
  EXPECT_EQ(clicked, 91);
  EXPECT_TRUE(dm.FindByTag(80)->Checked);  // check marks come from the store
  // The Windows menu shows nothing of this kind, so it is hidden.
  EXPECT_FALSE(dm.MainMenuItems()[5]->Visible);

  // A repeated fitting does nothing.
  dm.FindByTag(8)->Visible = false;
  pages.FitMenuToListType(dm, nullptr, 30, 29);
  EXPECT_FALSE(dm.FindByTag(8)->Visible);
  EXPECT_EQ(pages.SkippedFittings, 1);
  TOneToolWindowList fresh;  // kind 0 / grid 0 as the first fitting equals the zero record
  fresh.FitMenuToListType(dm, nullptr, 0, 0);
  EXPECT_EQ(fresh.SkippedFittings, 1);
}

TEST_F(MenusTest, TopMenuHiddenWhenOnlyAGrandchildIsWanted) {
  TMenuItem top;
  top.Tag = -999;
  auto sub = std::make_unique<TMenuItem>();
  sub->Tag = -5;
  auto leaf = std::make_unique<TMenuItem>();
  leaf->Tag = 8;
  sub->Add(std::move(leaf));
  top.Add(std::move(sub));
  EXPECT_FALSE(AnyChildTagInSet(&top, TagSetFromText("8")));
  EXPECT_TRUE(AnyChildTagInSet(top.Items[0].get(), TagSetFromText("8")));
  TMenuItem empty;
  EXPECT_FALSE(AnyChildTagInSet(&empty, TagSetFromText("0-231")));
}

TEST_F(MenusTest, ShortcutClashes) {
  TDataModuleVendraxil dm;
  std::vector<std::string> told;
  dm.OnShortcutInUse = [&](const std::string& sc, const std::string& fn, const std::string& holder) {
    told.push_back(sc + "|" + fn + "|" + holder);
  };
  // Ctrl+N belongs to New: refused for Copy, nothing stored.
  EXPECT_FALSE(dm.TryToSetAShortCut(dm.FindByTag(22), kScCtrl | 'N'));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Ctrl+N|Copy|New...");
  EXPECT_EQ(uiset::GetMenuShortcut(22, 0), kScCtrl | 'C');
  EXPECT_EQ(dm.FindByTag(22)->ShortCut, kScCtrl | 'C');
  // A free one is stored and shown; an empty name or shortcut 0 always succeeds.
  EXPECT_TRUE(dm.TryToSetAShortCut(dm.FindByTag(22), kScCtrl | 'K'));
  EXPECT_EQ(uiset::GetMenuShortcut(22, 0), kScCtrl | 'K');
  EXPECT_TRUE(dm.TryToSetAShortCut(8, "", kScCtrl | 'K'));
  EXPECT_TRUE(dm.TryToSetAShortCut(dm.FindByTag(3), 0));

  // A right-click line: the other command's shortcut is dropped, the item's own wins.
  dm.UpdateAllMenuShortCutsFromDuvovar();
  std::string s = "Copy:Ctrl+N";
  dm.CheckMenuCompatibility(s);
  EXPECT_EQ(s, "Copy:Ctrl+K");
}

TEST_F(MenusTest, ResolveShortcutClashRules) {
  TMenuItem a, b;
  a.Caption = "Copy";
  a.ShortCut = kScCtrl | 'C';
  b.Caption = "New...";
  b.ShortCut = kScCtrl | 'N';
  TCustomisableMenuItemsList list;
  list.AddOne(&a);
  list.AddOne(&b);
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Copy:Ctrl+N", "Copy:Ctrl+C"},  // held by New: dropped, then Copy's own comes back
      {"Copy:Ctrl+C", "Copy:Ctrl+C"},  // already its own
      {"Other:Ctrl+N", "Other"},       // held by another command: dropped
      {"Copy:", "Copy:"},              // separator last: unchanged
      {"Copy", "Copy"},                // no separator: unchanged
      {"Copy:Ctrl+Q", "Copy:Ctrl+C"},  // the item's current shortcut wins
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    ResolveShortcutClash(':', s, list);
    EXPECT_EQ(s, c.out) << c.in;
  }
  EXPECT_EQ(list.TagIndexOfACaption("nothing"), -1);
  a.Tag = 22;
  EXPECT_EQ(list.TagIndexOfACaption("Copy"), 22);
  EXPECT_EQ(list.MenuItemAt(-1), nullptr);
  EXPECT_EQ(list.TagAt(-1), 0);
}

TEST_F(MenusTest, WalkVisitsEachCommandTagOnce) {
  TDataModuleVendraxil dm;
  std::map<int, int> calls;
  int tag_display = 0;
  ForEachMenuItemOnce(dm.main_menu_list, [&](TMenuItem* m) {
    if (m->Tag >= 0) ++calls[m->Tag];
    if (m->Tag == -64) ++tag_display;
  });
  for (auto [tag, n] : calls) EXPECT_EQ(n, 1) << tag;
  EXPECT_GE(tag_display, 2);  // negative tags are walked every time they are reached
}

TEST_F(MenusTest, RightClickListMarksAtMostTen) {
  TDataModuleVendraxil dm;
  std::vector<std::string> lines;
  const int tags[] = {8, 3, 26, 22, 38, 51, 69, 60, 61, 62, 63, 64};
  for (int t : tags) lines.push_back(" " + dm.TagToCustomisableMenuCaption(t) + " :Ctrl+Q");
  dm.SetRightClickMenuItems(&lines);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(uiset::GetPopupMenuTagInUse(tags[i]), i < 10) << tags[i];
  dm.RebuildCustomisableLists();
  EXPECT_EQ(dm.PopupMenuItems.Count(), 10);
}

}  // namespace
}  // namespace vx
