// Menu items as the suite's menus know them (a command tag, a caption with hot-key markers, a
// shortcut in the suite's key code) and the tools for menus whose shortcuts and right-click use
// the user may change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;

namespace vx {

// A shortcut: key code with the modifier bits Shift 0x2000, Ctrl 0x4000 and Alt 0x8000.
using TShortCut = std::uint16_t;
inline constexpr TShortCut kScShift = 0x2000;
inline constexpr TShortCut kScCtrl = 0x4000;
inline constexpr TShortCut kScAlt = 0x8000;

// "Ctrl+N", "Shift+Alt+F5", "F1", "Del" ... ; 0 when the text names no key.
TShortCut TextToShortCut(const std::string& text);
// The text of a shortcut, modifiers in the order Shift, Ctrl, Alt; empty for 0.
std::string ShortCutToText(TShortCut sc);
// A caption without its hot-key markers: single '&' removed, "&&" kept as one '&'.
std::string StripHotkey(const std::string& caption);

// One item of a menu. Items own their children; the tree's owner owns the top items.
struct TMenuItem {
  int Tag = 0;
  std::string Caption;
  std::string Name;  // component name, e.g. "Exit1"; may be empty
  std::string Hint;
  TShortCut ShortCut = 0;
  bool Checked = false;
  bool AutoCheck = false;
  bool Visible = true;
  bool Enabled = true;
  int GroupIndex = 0;  // radio group, 0 = none
  bool RadioItem = false;
  int HelpContext = 0;
  bool HotkeysStripped = false;  // the caption went through StripHotkey (shown literally)
  TMenuItem* Parent = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> Items;
  std::function<void(TMenuItem*)> OnClick;
  QAction* Action = nullptr;  // the window-side action that shows this item, when one exists

  bool IsSeparator() const { return Caption == "-"; }
  int Count() const { return static_cast<int>(Items.size()); }
  TMenuItem* Add(std::unique_ptr<TMenuItem> child);
  void Click() {
    if (OnClick) OnClick(this);
  }
};

// Holds a reference to a menu item; does not own it.
struct TMyMenuItemHolder {
  TMenuItem* data = nullptr;
  explicit TMyMenuItemHolder(TMenuItem* e) : data(e) {}
};

class TCustomisableMenuItemsList {
 public:
  int AddOne(TMenuItem* e);
  void AddAString(const std::string& s, const TCustomisableMenuItemsList& CustomisableMenuItems);
  int CaptionIndexOf(const std::string& aCaption) const;
  int TagIndexOf(int aTag) const;
  int TagIndexOfACaption(const std::string& aCaption) const;
  TMenuItem* MenuItemAt(int i) const;
  int TagAt(int i) const;
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  void Sort(const std::function<int(const TMyMenuItemHolder&, const TMyMenuItemHolder&)>& cmp);

 private:
  std::vector<std::unique_ptr<TMyMenuItemHolder>> items_;
};

// The walk over every item of a menu tree that visits each command tag (0..224) once.
// `components` are the owned components in component order (every item of every level).
void ForEachMenuItemOnce(const std::vector<TMenuItem*>& components, const std::function<void(TMenuItem*)>& AMethod);
void ForEachMenuItemOnceWithFlag(const std::vector<TMenuItem*>& components, bool AFlag,
                                 const std::function<void(TMenuItem*, bool)>& AMethod);

int CompareMenuItemsByCaption(const TMyMenuItemHolder& a, const TMyMenuItemHolder& b);
int IndexOfShortcutWithOtherCaption(const std::string& aCaption, TShortCut aShortcut,
                                    const TCustomisableMenuItemsList& list);
int IndexOfCaptionWithOtherShortcut(const std::string& aCaption, TShortCut aShortcut,
                                    const TCustomisableMenuItemsList& list);
// s is "caption<sep>shortcut text"; rewritten so it names no shortcut held by another command.
void ResolveShortcutClash(char ASeparator, std::string& s, const TCustomisableMenuItemsList& list);

}  // namespace vx
