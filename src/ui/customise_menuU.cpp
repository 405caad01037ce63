/*
 * Converts shortcuts between text and a packed number, keeps searchable lists of menu items and
 * walks menu trees. A shortcut number holds the key code in its low bits with the Shift, Ctrl and
 * Alt flags added, and 0 stands for none. ResolveShortcutClash joins the parts: it reads a caption
 * and shortcut from one string, looks both up in a list and rewrites the string where they
 * disagree. Captions are matched exactly, while key names and the sort order ignore case.
 */
#include "ui/customise_menuU.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <strings.h>

namespace vx {

namespace {

struct KeyName {
  std::uint16_t code;
  const char* name;
};

// Key names as the suite's shortcut texts write them.
constexpr KeyName kKeyNames[] = {
    {0x08, "BkSp"}, {0x09, "Tab"},   {0x0D, "Enter"}, {0x1B, "Esc"},  {0x20, "Space"},
    {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},   {0x24, "Home"}, {0x25, "Left"},
    {0x26, "Up"},   {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},  {0x2E, "Del"},
};

std::string KeyText(std::uint16_t key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key));
  // Codes 0x70 to 0x87 are F1 to F24: 0x7B gives 0x7B - 0x70 + 1 = 12, so F12.
  if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x70 + 1);
  for (const auto& k : kKeyNames)
    if (k.code == key) return k.name;
  return {};
}

std::uint16_t KeyFromText(const std::string& t) {
  if (t.size() == 1) {
    unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(t[0])));
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return c;
    return 0;
  }
  // One-character texts have already returned, so at least one digit follows the F, and the length
  // limit allows at most two. That keeps stoi from throwing on an empty or huge number. F0 and F25
  // give 0.
  if ((t[0] == 'F' || t[0] == 'f') && t.size() <= 3 &&
      std::all_of(t.begin() + 1, t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    int n = std::stoi(t.substr(1));
    if (n >= 1 && n <= 24) return static_cast<std::uint16_t>(0x70 + n - 1);
    return 0;
  }
  for (const auto& k : kKeyNames)
    if (strcasecmp(k.name, t.c_str()) == 0) return k.code;
  return 0;
}

bool EatPrefix(std::string& s, const char* prefix) {
  std::size_t n = std::char_traits<char>::length(prefix);
  // The strict > leaves a text that is nothing but the prefix untouched, so "Ctrl+" alone finds no
  // key and gives 0.
  if (s.size() > n && strncasecmp(s.c_str(), prefix, n) == 0) {
    s.erase(0, n);
    return true;
  }
  return false;
}

}  // namespace

TShortCut TextToShortCut(const std::string& text) {
  std::string s = text;
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  TShortCut mods = 0;
  // Repeats until a pass removes nothing, so the modifiers may come in any order: "Alt+Ctrl+A"
  // loses "Alt+" in the first pass and "Ctrl+" in the second.
  for (bool more = true; more;) {
    more = false;
    if (EatPrefix(s, "Shift+")) {
      mods |= kScShift;
      more = true;
    }
    if (EatPrefix(s, "Ctrl+")) {
      mods |= kScCtrl;
      more = true;
    }
    if (EatPrefix(s, "Alt+")) {
      mods |= kScAlt;
      more = true;
    }
  }
  if (s.empty()) return 0;
  std::uint16_t key = KeyFromText(s);
  if (key == 0) return 0;
  return static_cast<TShortCut>(mods | key);
}

std::string ShortCutToText(TShortCut sc) {
  // The mask takes the modifier flags off before the key lookup. A key without a name gives an
  // empty text even when modifiers are set. The modifiers are written in a fixed order, so
  // "Ctrl+Shift+A" comes back as "Shift+Ctrl+A".
  std::string key = KeyText(sc & 0x1FFF);
  if (key.empty()) return {};
  std::string out;
  if (sc & kScShift) out += "Shift+";
  if (sc & kScCtrl) out += "Ctrl+";
  if (sc & kScAlt) out += "Alt+";
  return out + key;
}

std::string StripHotkey(const std::string& caption) {
  std::string out;
  out.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // A doubled ampersand stands for a literal one: "Save &As" becomes "Save As" and "A && B"
      // becomes "A & B".
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

// Takes ownership of the child. The returned pointer stays valid when Items grows, because the
// vector moves the unique_ptr and not the item.
TMenuItem* TMenuItem::Add(std::unique_ptr<TMenuItem> child) {
  child->Parent = this;
  Items.push_back(std::move(child));
  return Items.back().get();
}

// ---- TCustomisableMenuItemsList -----------------------------------------------------------

int TCustomisableMenuItemsList::AddOne(TMenuItem* e) {
  items_.push_back(std::make_unique<TMyMenuItemHolder>(e));
  return Count() - 1;
}

void TCustomisableMenuItemsList::AddAString(const std::string& s, const TCustomisableMenuItemsList& other) {
  // A caption that the other list lacks adds nothing; a caption already in this list is added
  // again.
  int i = other.CaptionIndexOf(s);
  if (i >= 0) AddOne(other.MenuItemAt(i));
}

int TCustomisableMenuItemsList::CaptionIndexOf(const std::string& aCaption) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i]->data && items_[i]->data->Caption == aCaption) return i;
  return -1;
}

int TCustomisableMenuItemsList::TagIndexOf(int aTag) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i]->data && items_[i]->data->Tag == aTag) return i;
  return -1;
}

int TCustomisableMenuItemsList::TagIndexOfACaption(const std::string& aCaption) const {
  int i = CaptionIndexOf(aCaption);
  return i < 0 ? -1 : items_[i]->data->Tag;
}

TMenuItem* TCustomisableMenuItemsList::MenuItemAt(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return items_[i]->data;
}

int TCustomisableMenuItemsList::TagAt(int i) const {
  TMenuItem* m = MenuItemAt(i);
  // An index outside the list gives 0, the same as an item tagged 0, whereas TagIndexOfACaption
  // reports a miss as -1.
  return m ? m->Tag : 0;
}

void TCustomisableMenuItemsList::Clear() { items_.clear(); }

void TCustomisableMenuItemsList::Sort(
    const std::function<int(const TMyMenuItemHolder&, const TMyMenuItemHolder&)>& cmp) {
  std::stable_sort(items_.begin(), items_.end(), [&](const auto& a, const auto& b) { return cmp(*a, *b) < 0; });
}

// ---- walks ---------------------------------------------------------------------------------

namespace {

constexpr unsigned kVisitedTags = 225;

void VisitOnce(TMenuItem* item, std::array<bool, kVisitedTags>& seen, const std::function<void(TMenuItem*)>& m) {
  // The cast turns a negative tag into a huge number, so negative tags and those from 225 up are
  // not tracked and their items are visited each time they are met. Items that share a tag below
  // 225 count as one, and the first one met wins.
  unsigned tag = static_cast<unsigned>(item->Tag);
  if (tag < kVisitedTags) {
    if (seen[tag]) return;  // the item and its whole sub-tree
    seen[tag] = true;
  }
  m(item);
  for (auto& c : item->Items) VisitOnce(c.get(), seen, m);
}

}  // namespace

void ForEachMenuItemOnce(const std::vector<TMenuItem*>& components, const std::function<void(TMenuItem*)>& AMethod) {
  // One table serves the whole call, so an item that is both in components and inside another
  // item's tree is not visited twice if its tag is tracked.
  std::array<bool, kVisitedTags> seen{};
  for (TMenuItem* item : components)
    if (item) VisitOnce(item, seen, AMethod);
}

void ForEachMenuItemOnceWithFlag(const std::vector<TMenuItem*>& components, bool AFlag,
                                 const std::function<void(TMenuItem*, bool)>& AMethod) {
  ForEachMenuItemOnce(components, [&](TMenuItem* m) { AMethod(m, AFlag); });
}

int CompareMenuItemsByCaption(const TMyMenuItemHolder& a, const TMyMenuItemHolder& b) {
  // Putting the parent's caption in front groups the items of one menu together, provided their
  // parents' captions differ.
  auto key = [](const TMenuItem* m) { return m->Parent ? m->Parent->Caption + m->Caption : m->Caption; };
  std::string ka = key(a.data), kb = key(b.data);
  int r = strcasecmp(ka.c_str(), kb.c_str());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int IndexOfShortcutWithOtherCaption(const std::string& aCaption, TShortCut aShortcut,
                                    const TCustomisableMenuItemsList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const TMenuItem* m = list.MenuItemAt(i);
    if (m->ShortCut == aShortcut && m->Caption != aCaption) return i;
  }
  return -1;
}

int IndexOfCaptionWithOtherShortcut(const std::string& aCaption, TShortCut aShortcut,
                                    const TCustomisableMenuItemsList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const TMenuItem* m = list.MenuItemAt(i);
    if (m->Caption == aCaption && m->ShortCut != aShortcut) return i;
  }
  return -1;
}

void ResolveShortcutClash(char ASeparator, std::string& s, const TCustomisableMenuItemsList& list) {
  std::size_t p = s.find(ASeparator);
  // A text without a separator, or with nothing after it, names no shortcut and is left as it is.
  if (p == std::string::npos || p + 1 == s.size()) return;
  TShortCut shortcut = TextToShortCut(s.substr(p + 1));
  std::string caption = s.substr(0, p);
  if (IndexOfShortcutWithOtherCaption(caption, shortcut, list) >= 0) s = caption;
  // This lookup comes second and overrides the cut above. With '=' as separator and a list of Open
  // (Ctrl+O) and Save (Ctrl+S), "Open=Ctrl+S" is first cut to "Open" and then becomes
  // "Open=Ctrl+O". If the list held only Save, the result would stay "Open".
  int j = IndexOfCaptionWithOtherShortcut(caption, shortcut, list);
  if (j >= 0) s = caption + ASeparator + ShortCutToText(list.MenuItemAt(j)->ShortCut);
}

}  // namespace vx
