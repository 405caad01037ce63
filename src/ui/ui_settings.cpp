#include "ui/ui_settings.h"

#include <map>
#include <mutex>

namespace vx::uiset {

namespace {

struct Store {
  std::map<int, bool> checked;
  std::map<int, TShortCut> shortcuts;
  std::map<int, bool> popup;
  std::map<int, std::string> last_used;
  std::map<int, std::string> last_folder;
  std::map<int, std::string> last_main;
  std::string temp_name;
  bool altered = false;
};

Store& S() {
  static Store s;
  return s;
}

bool InRange(int tag) { return tag >= 0 && tag < kMenuTagSlots; }

}  // namespace

bool GetMenuItemChecked(int tag) {
  auto it = S().checked.find(tag);
  return it != S().checked.end() && it->second;
}
void SetMenuItemChecked(int tag, bool checked) {
  if (InRange(tag)) S().checked[tag] = checked;
}
bool HasMenuItemChecked(int tag) { return S().checked.count(tag) != 0; }
std::array<std::uint8_t, kMenuTagSlots> GetAllMenuCheckStates() {
  std::array<std::uint8_t, kMenuTagSlots> a{};
  for (int t = 0; t < kMenuTagSlots; ++t) a[t] = GetMenuItemChecked(t) ? 1 : 0;
  return a;
}
bool GetMenuAltered() { return S().altered; }
void SetMenuAltered(bool altered) { S().altered = altered; }

TShortCut GetMenuShortcut(int tag, int) {
  auto it = S().shortcuts.find(tag);
  return it == S().shortcuts.end() ? 0 : it->second;
}
void SetMenuShortcut(int tag, int, TShortCut sc) {
  if (InRange(tag)) S().shortcuts[tag] = sc;
}
bool HasMenuShortcut(int tag) { return S().shortcuts.count(tag) != 0; }
std::array<TShortCut, kMenuTagSlots> GetMenuCurrentShortcuts() {
  std::array<TShortCut, kMenuTagSlots> a{};
  for (int t = 0; t < kMenuTagSlots; ++t) a[t] = GetMenuShortcut(t, 0);
  return a;
}

bool GetPopupMenuTagInUse(int tag) {
  auto it = S().popup.find(tag);
  return it != S().popup.end() && it->second;
}
void SetPopupMenuTagInUse(int tag, bool in_use) {
  if (InRange(tag)) S().popup[tag] = in_use;
}
void ClearPopupMenuTagsInUse() { S().popup.clear(); }

std::string GetLastUsedFile(int list_kind) {
  auto it = S().last_used.find(list_kind);
  return it == S().last_used.end() ? std::string() : it->second;
}
void SetLastUsedFile(int list_kind, const std::string& name) { S().last_used[list_kind] = name; }
std::string GetLastOpenedFolder(int tool) {
  auto it = S().last_folder.find(tool);
  return it == S().last_folder.end() ? std::string() : it->second;
}
void SetLastOpenedFolder(int tool, const std::string& folder) { S().last_folder[tool] = folder; }
std::string GetMyTempFilename() { return S().temp_name; }
void SetMyTempFilename(const std::string& name) { S().temp_name = name; }
std::string GetLastMainToolFileName(int tool) {
  auto it = S().last_main.find(tool);
  return it == S().last_main.end() ? std::string() : it->second;
}
void SetLastMainToolFileName(int tool, const std::string& name) { S().last_main[tool] = name; }

std::string GetVersionInfo() { return "1.0"; }
int GetToolsOpen(int) { return 0; }
bool BraidletAsTree() { return false; }
bool BraidletSortByFrequency() { return true; }

void ResetForTests() { S() = Store(); }

}  // namespace vx::uiset
