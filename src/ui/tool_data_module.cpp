/*
 * Builds the main menu as a tree of items from a definition table and keeps it in step with the
 * stored shortcuts, check marks and right-click choices. top_ owns the tree, while main_menu_list
 * holds plain pointers into it that are good only as long as the tree stands. The constructor
 * seeds the store with design-time values where it has none, then reads the store back into the
 * items. Methods that alter an item later, such as SetMenuItemVisible, pass it to Changed. Help
 * for the popup menu uses the context noted when that menu appears.
 */
#include "ui/tool_data_module.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "framework/work_derived.h"
#include "platform/vx_strings.h"
#include "shell/menu_tags.h"
#include "ui/UtilitiesBaseF.h"
#include "ui/ui_help.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {

namespace {

// Lists an item before its children, depth first, so the flat list follows the order of the menu.
void Flatten(TMenuItem* m, std::vector<TMenuItem*>& out) {
  out.push_back(m);
  for (auto& c : m->Items) Flatten(c.get(), out);
}

// The range check comes first, so test never sees a negative tag or one above kMaxMenuTag.
bool InTagSet(const TTagSet& s, int tag) {
  return tag >= 0 && tag <= kMaxMenuTag && s.test(static_cast<std::size_t>(tag));
}

}  // namespace

TDataModuleVendraxil* DataModuleVendraxil = nullptr;
int Global_MessageHelpCtx = 0;

TDataModuleVendraxil::TDataModuleVendraxil() {
  DataModuleVendraxil = this;
  RedoMenuItemsCheckStatesHook = [this](int how) { RedoMenuItemsCheckStates(how); };
  if (qApp) uishell::SetApplicationFont();
  // The menu from its description.
  TMenuItem* parents[3] = {nullptr, nullptr, nullptr};
  // parents holds the latest item at each depth, and an item goes under the latest one a level up.
  // With depths 0, 1, 2, 1 the fourth item joins the first. The definition must therefore list a
  // parent before its children and go no deeper than 2.
  for (const TMenuDef& d : MainMenuDefinition()) {
    auto m = std::make_unique<TMenuItem>();
    m->Tag = d.tag;
    m->Caption = d.caption;
    m->Name = d.name;
    m->Hint = d.hint;
    m->ShortCut = TextToShortCut(d.shortcut);
    m->AutoCheck = d.auto_check;
    m->Checked = d.checked;
    m->GroupIndex = d.radio_group;
    m->RadioItem = d.radio_group != 0;
    TMenuItem* added;
    if (d.depth == 0) {
      top_.push_back(std::move(m));
      added = top_.back().get();
    } else {
      added = parents[d.depth - 1]->Add(std::move(m));
    }
    parents[d.depth] = added;
  }
  // The store starts from the menu's design-time shortcuts and check marks.
  for (auto& t : top_) {
    std::vector<TMenuItem*> all;
    Flatten(t.get(), all);
    for (TMenuItem* m : all) {
      // Only gaps are filled: a shortcut or check mark already in the store is the user's and must
      // survive start-up. Tags outside 1 to kMenuTagSlots - 1 have no slot and are passed over.
      if (m->Tag > 0 && m->Tag < uiset::kMenuTagSlots && !uiset::HasMenuShortcut(m->Tag) && m->ShortCut != 0)
        uiset::SetMenuShortcut(m->Tag, 0, m->ShortCut);
      if (m->Tag > 0 && m->Tag < uiset::kMenuTagSlots && m->Checked && !uiset::HasMenuItemChecked(m->Tag))
        uiset::SetMenuItemChecked(m->Tag, true);
    }
  }
  for (int t : {menu::StatusBar, menu::MainToolbar})  // status bar and main toolbar show unless the user hid them
    if (!uiset::HasMenuItemChecked(t)) uiset::SetMenuItemChecked(t, true);

  // These steps need the seeded store: the check marks are read from it, and
  // RebuildCustomisableLists walks the main_menu_list filled just before.
  SetupCheckableTopLevel();
  for (auto& t : top_) Flatten(t.get(), main_menu_list);
  RebuildCustomisableLists();
}

TDataModuleVendraxil::~TDataModuleVendraxil() {
  // Another instance may have taken over the global since; the pointer and the hook, which
  // captures this, are cleared only while they are still ours.
  if (DataModuleVendraxil == this) {
    DataModuleVendraxil = nullptr;
    RedoMenuItemsCheckStatesHook = nullptr;
  }
}

// Made on first use, and null while there is no application object, since a QMenu cannot exist
// without one.
QMenu* TDataModuleVendraxil::PopupActionBar1() {
  if (!popup_ && qApp) {
    popup_ = std::make_unique<QMenu>();
    popup_->setObjectName("PopupActionBar1");
    whats_this_ = popup_->addAction(QApplication::translate("TDataModuleVendraxil", "context help"));
    whats_this_->setObjectName("WhatsThis1");
    QObject::connect(whats_this_, &QAction::triggered, whats_this_, [this] { WhatsThis1Click(); });
  }
  return popup_.get();
}

QAction* TDataModuleVendraxil::WhatsThis1() {
  PopupActionBar1();
  return whats_this_;
}

// The context is worked out as the menu opens and kept for WhatsThis1Click, which comes later.
void TDataModuleVendraxil::PopupActionBar1Popup() { WhatsThis1HelpContext = GetTheBestHelpContext(0); }

void TDataModuleVendraxil::PopupActionBar1Popup(QWidget* under_mouse) {
  WhatsThis1HelpContext = GetTheBestHelpContext(0, under_mouse);
}

void TDataModuleVendraxil::WhatsThis1Click() { HandleAHelpFileChoice(WhatsThis1HelpContext); }

void TDataModuleVendraxil::SetContextMenuHelp(TFormUtilitiesBase* AForm, QMenu* APopupActionBar) {
  if (AForm) AForm->PopupMenu = APopupActionBar;
}

// The vx:: picks the free function; without it the method would call itself for ever.
bool TDataModuleVendraxil::HandleAHelpFileChoice(int HelpContext) { return vx::HandleAHelpFileChoice(HelpContext); }

void TDataModuleVendraxil::HandleAppHelp() { HandleAHelpFileChoice(Global_MessageHelpCtx); }

void TDataModuleVendraxil::SetMenuAndAppStylerToGLobalStyle() {
  AdvAppStylerTDM.SetStyle(Global_TMSStyle);
  AdvMenuOfficeStylerTDM.SetStyle(Global_TMSStyle);
}

void TDataModuleVendraxil::SetupCheckableTopLevel() {
  for (auto& t : top_) {
    // A negative tag turns into a huge unsigned number, so the one comparison rejects both ends.
    unsigned tag = static_cast<unsigned>(t->Tag);
    t->AutoCheck = tag <= kMaxMenuTag && CheckableMenuItems.test(tag);
    if (t->AutoCheck) t->Checked = uiset::GetMenuItemChecked(t->Tag);
  }
}

TMenuItem* TDataModuleVendraxil::FindByName(const std::string& name) const {
  for (TMenuItem* m : main_menu_list)
    if (m->Name == name) return m;
  return nullptr;
}

TMenuItem* TDataModuleVendraxil::FindByTag(int tag) const {
  for (TMenuItem* m : main_menu_list)
    if (m->Tag == tag) return m;
  return nullptr;
}

// Refills both lists from scratch with leaf commands whose tags may be customised. PopupMenuItems
// keeps the menu's order, while CustomisableMenuItems is sorted by caption at the end.
void TDataModuleVendraxil::RebuildCustomisableLists() {
  PopupMenuItems.Clear();
  CustomisableMenuItems.Clear();
  for (TMenuItem* m : main_menu_list) {
    if (m->IsSeparator() || m->Caption == "o" || m->Count() > 0) continue;
    unsigned tag = static_cast<unsigned>(m->Tag);
    if (tag > kMaxMenuTag || !CustomisableMenuTags.test(tag)) continue;
    // Only the commands whose check mark is a setting carry one.
    m->AutoCheck = m->AutoCheck || CheckableMenuItems.test(tag);
    m->Checked = m->AutoCheck && uiset::GetMenuItemChecked(m->Tag);
    if (uiset::GetPopupMenuTagInUse(m->Tag)) PopupMenuItems.AddOne(m);
    // The flag makes the stripping happen once per item, though this method runs again after each
    // shortcut update.
    if (!m->HotkeysStripped) {
      m->Caption = StripHotkey(m->Caption);
      m->HotkeysStripped = true;
    }
    CustomisableMenuItems.AddOne(m);
    Changed(m);
  }
  if (CustomisableMenuItems.Count() > 1) CustomisableMenuItems.Sort(CompareMenuItemsByCaption);
}

void TDataModuleVendraxil::UpdateAllMenuShortCutsFromDuvovar() {
  ForEachMenuItemOnce(main_menu_list, [this](TMenuItem* m) {
    if (m->Tag > 0) {
      m->ShortCut = uiset::GetMenuShortcut(m->Tag, 0);
      Changed(m);
    }
  });
  RebuildCustomisableLists();
}

// Looks for the shortcut in the stored slots of other tags and stops at the first clash. An empty
// function name or shortcut 0 never clashes, so a shortcut can be cleared. A clash with a tag that
// has no caption still answers true, but OnShortcutInUse is not called.
bool TDataModuleVendraxil::ShortcutInUseElsewhere(int ATag, const std::string& FunctionName, TShortCut aShortcut) {
  auto current = uiset::GetMenuCurrentShortcuts();
  if (FunctionName.empty() || aShortcut == 0) return false;
  for (int i = 0; i < uiset::kMenuTagSlots; ++i) {
    if (i == ATag || current[i] != aShortcut) continue;
    std::string caption = GetAMainMenuCaptionByTag(i);
    if (!caption.empty() && OnShortcutInUse) OnShortcutInUse(ShortCutToText(aShortcut), FunctionName, caption);
    return true;
  }
  return false;
}

// Writes the store alone; the overload for a menu item also updates the item itself.
bool TDataModuleVendraxil::TryToSetAShortCut(int ATag, const std::string& FunctionName, TShortCut aShortcut) {
  bool ok = !ShortcutInUseElsewhere(ATag, FunctionName, aShortcut);
  if (ok) uiset::SetMenuShortcut(ATag, 0, aShortcut);
  return ok;
}

bool TDataModuleVendraxil::TryToSetAShortCut(TMenuItem* AMenuItem, TShortCut aShortcut) {
  if (!AMenuItem) return false;
  bool ok = TryToSetAShortCut(AMenuItem->Tag, AMenuItem->Caption, aShortcut);
  if (ok) {
    AMenuItem->ShortCut = aShortcut;
    Changed(AMenuItem);
  }
  return ok;
}

void TDataModuleVendraxil::CheckMenuCompatibility(std::string& popupstr) {
  ResolveShortcutClash(':', popupstr, CustomisableMenuItems);
}

void TDataModuleVendraxil::SetRightClickMenuItems(const std::vector<std::string>* AList) {
  // A null list keeps the stored choice, whereas an empty one clears it.
  if (!AList) return;
  uiset::ClearPopupMenuTagsInUse();
  // At most the first ten lines count, including those whose caption is not found.
  std::size_t n = std::min<std::size_t>(AList->size(), 10);
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = (*AList)[i];
    std::size_t p = line.find(':');
    // The caption is what stands before the first colon, so "Copy : Ctrl+C" is looked up as
    // "Copy".
    if (p != std::string::npos) line = line.substr(0, p);
    int tag = CustomisableTagOfCaption(TrimBlanks(line));
    if (tag >= 0) uiset::SetPopupMenuTagInUse(tag, true);
  }
}

int TDataModuleVendraxil::CustomisableTagOfCaption(const std::string& caption) const {
  return CustomisableMenuItems.TagIndexOfACaption(caption);
}

std::string TDataModuleVendraxil::TagToCustomisableMenuCaption(int ATag) const {
  int i = CustomisableMenuItems.TagIndexOf(ATag);
  return i < 0 ? std::string() : CustomisableMenuItems.MenuItemAt(i)->Caption;
}

// The first top-level menu with a match decides, but inside it a later match overwrites an earlier
// one. FindByTag differs: it takes the first match in the whole menu.
std::string TDataModuleVendraxil::GetAMainMenuCaptionByTag(int tag) const {
  for (const auto& top : top_) {
    std::string found;
    bool any = false;
    std::function<void(const TMenuItem*)> walk = [&](const TMenuItem* m) {
      for (const auto& c : m->Items) {
        if (c->Tag == tag) {
          found = c->Caption;
          any = true;
          continue;  // do not descend into a match
        }
        walk(c.get());
      }
    };
    if (top->Tag == tag) {
      found = top->Caption;
      any = true;
    } else {
      walk(top.get());
    }
    if (any) return found;
  }
  return {};
}

// Does nothing unless the store is flagged as altered. A nonzero how writes the items' check marks
// to the store, and 0 loads the stored marks into the items; the flag is cleared afterwards. The
// answer is false in either case.
bool TDataModuleVendraxil::RedoMenuItemsCheckStates(int how) {
  if (uiset::GetMenuAltered()) {
    ForEachMenuItemOnceWithFlag(main_menu_list, how != 0, [this](TMenuItem* m, bool store) {
      if (m->Tag < 1 || m->Tag > kMaxMenuTag || !InTagSet(CheckableMenuItems, m->Tag)) return;
      bool stored = uiset::GetMenuItemChecked(m->Tag);
      if (m->Checked == stored) return;
      if (store) {
        uiset::SetMenuItemChecked(m->Tag, m->Checked);
      } else {
        m->Checked = stored;
        Changed(m);
      }
    });
    uiset::SetMenuAltered(false);
  }
  return false;
}

// Two index values are handled; another value, or a missing item, changes nothing.
void TDataModuleVendraxil::SetMenuItemVisible(int index, bool is_visible) {
  TMenuItem* m = nullptr;
  if (index == menu::MarkMatches) m = FindByName("computeMatches1");
  if (index == menu::SetUpMatching) m = FindByName("setupmatching1");
  if (m) {
    m->Visible = is_visible;
    Changed(m);
  }
}

void TDataModuleVendraxil::SetTypeSetEditMenuItems(int AMode) {
  const char* names[3] = {"typeinchoice1", "SetCategoriesChoice1", "editingdataChoice1"};
  for (int i = 0; i < 3; ++i)
    if (TMenuItem* m = FindByName(names[i])) {
      // Mode 1 ticks SetCategoriesChoice1 and unticks the other two; a mode outside 0 to 2 unticks
      // all three.
      m->Checked = AMode == i;
      Changed(m);
    }
}

void TDataModuleVendraxil::HandleUnOrRedoAction(const std::string& aname, bool IsARedoAction, int actions_in_list) {
  TMenuItem* m = FindByName(IsARedoAction ? "ReDo1" : "Undo1");
  if (!m) return;
  // An empty name keeps the caption, so ResetUnOrRedoActions disables both items without renaming
  // them.
  if (!aname.empty()) m->Caption = aname;
  m->Enabled = actions_in_list > 0;
  Changed(m);
}

void TDataModuleVendraxil::ResetUnOrRedoActions() {
  HandleUnOrRedoAction("", true, 0);
  HandleUnOrRedoAction("", false, 0);
}

void TDataModuleVendraxil::FastExit1Click() {
  // Set before the call, so that whatever OnTerminate runs already finds it true.
  no_check_exit = true;
  if (OnTerminate) OnTerminate();
}

}  // namespace vx
