// The suite's shared main menu and the command vocabulary it carries: every command item holds
// its command number (0..231) in its Tag. Menu fitting, the dispatcher, the stored check states
// and shortcuts and the customisation lists all speak of commands by that number.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/TMS_consts.h"
#include "ui/customise_menuU.h"

class QAction;
class QMenu;
class QWidget;

namespace vx {

inline constexpr int kMaxMenuTag = 231;
using TTagSet = std::bitset<kMaxMenuTag + 1>;  // bit n for command tag n

TTagSet TagSetFromText(const char* text);  // "0-8, 10-15, 17" (tests and tables)

// Settings of the closed definitions, kept here as this program's choices.
extern TTagSet CheckableMenuItems;             // commands whose check mark is a stored setting
extern std::bitset<64> LemmatisableListTypes;  // list kinds that can carry lemmas
extern bool Global_Reserved_For_Next_version;
extern bool no_check_exit;
extern TTagSet CustomisableMenuTags;  // 134 commands a user may give shortcuts to

TTagSet BaseMenuTagsOfTool();
TTagSet MenuTagsForListType(int ListKind, int GridKind);
int MapListKindForCaption(int ListKind);

// One line of the menu's description: depth 0 = top menu, 1 = its items, 2 = a submenu's items.
struct TMenuDef {
  int depth;
  int tag;
  const char* caption;
  const char* shortcut = "";
  const char* name = "";
  bool auto_check = false;
  bool checked = false;
  int radio_group = 0;
  const char* hint = "";
};
// The whole menu in order.
const std::vector<TMenuDef>& MainMenuDefinition();

class TFormUtilitiesBase;

// The help context that the suite's message boxes name (their help button opens it).
extern int Global_MessageHelpCtx;

class TDataModuleVendraxil {
 public:
  TDataModuleVendraxil();  // DataModuleCreate
  ~TDataModuleVendraxil();
  TDataModuleVendraxil(const TDataModuleVendraxil&) = delete;
  TDataModuleVendraxil& operator=(const TDataModuleVendraxil&) = delete;

  // The top menus of MainMenuDModule.
  std::vector<std::unique_ptr<TMenuItem>>& MainMenuItems() { return top_; }
  // Every item in menu order, flattened (top menus included).
  std::vector<TMenuItem*> main_menu_list;
  TCustomisableMenuItemsList CustomisableMenuItems;
  TCustomisableMenuItemsList PopupMenuItems;

  TMenuItem* FindByName(const std::string& name) const;
  TMenuItem* FindByTag(int tag) const;  // first in menu order

  void RebuildCustomisableLists();
  void UpdateAllMenuShortCutsFromDuvovar();
  bool ShortcutInUseElsewhere(int ATag, const std::string& FunctionName, TShortCut aShortcut);
  bool TryToSetAShortCut(int ATag, const std::string& FunctionName, TShortCut aShortcut);
  bool TryToSetAShortCut(TMenuItem* AMenuItem, TShortCut aShortcut);
  void CheckMenuCompatibility(std::string& popupstr);
  void SetRightClickMenuItems(const std::vector<std::string>* AList);
  int CustomisableTagOfCaption(const std::string& caption) const;
  std::string TagToCustomisableMenuCaption(int ATag) const;
  std::string GetAMainMenuCaptionByTag(int tag) const;
  bool RedoMenuItemsCheckStates(int how);
  void SetMenuItemVisible(int index, bool is_visible);
  void SetTypeSetEditMenuItems(int AMode);
  void HandleUnOrRedoAction(const std::string& aname, bool IsARedoAction, int actions_in_list);
  void ResetUnOrRedoActions();

  // Shown to the user when a shortcut is already taken (caption of the holder given).
  std::function<void(const std::string& shortcut, const std::string& function, const std::string& holder)>
      OnShortcutInUse;
  // Called whenever an item's shown properties change, so the window side can follow.
  std::function<void(TMenuItem*)> OnItemChanged;

  // ---- help
  // The context-help pop-up: one item "context help" that opens help for the place clicked.
  QMenu* PopupActionBar1();  // made on first use (needs the application object)
  QAction* WhatsThis1();
  int WhatsThis1HelpContext = 0;
  // Before the pop-up shows: the item takes the best help context of the control under the
  // mouse (or of the control given).
  void PopupActionBar1Popup();
  void PopupActionBar1Popup(QWidget* under_mouse);
  void WhatsThis1Click();
  // The form's pop-up menu := APopupActionBar.
  void SetContextMenuHelp(TFormUtilitiesBase* AForm, QMenu* APopupActionBar);
  bool HandleAHelpFileChoice(int HelpContext);
  void HandleAppHelp();  // help for the context the suite's message boxes name

  // ---- styles
  TAppStyler AdvAppStylerTDM;
  TMenuStyler AdvMenuOfficeStylerTDM;
  // Both stylers take Global_TMSStyle.
  void SetMenuAndAppStylerToGLobalStyle();

  void Exit1Click() {}
  void FastExit1Click();  // sets no_check_exit and ends the program through OnTerminate
  std::function<void()> OnTerminate;

  void Changed(TMenuItem* m) {
    if (OnItemChanged) OnItemChanged(m);
  }

 private:
  void SetupCheckableTopLevel();
  std::vector<std::unique_ptr<TMenuItem>> top_;
  std::unique_ptr<QMenu> popup_;
  QAction* whats_this_ = nullptr;
};

// The one data module (the latest made; nullptr when none exists).
extern TDataModuleVendraxil* DataModuleVendraxil;

}  // namespace vx
