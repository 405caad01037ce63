/*
 * Passes the window layer's reads and writes on to the suite's own functions, turning plain ints
 * into the suite's enums on the way. The menu-altered flag and the two tests for a stored entry go
 * to the tarnbuf store directly. Nothing is cached here, so a read gives what the layer below
 * returns at that moment.
 */
#include "ui/ui_settings.h"

#include "platform/tarnbuf.h"

namespace vx::uiset {

namespace {
bool InRange(int tag) { return tag >= 0 && tag < kMenuTagSlots; }
}  // namespace

bool GetMenuItemChecked(int tag) { return vx::GetMenuItemChecked(tag); }
void SetMenuItemChecked(int tag, bool checked) { vx::SetMenuItemChecked(tag, checked); }
// The default -1 marks a missing entry, so a stored 0 (unchecked) still counts as present.
bool HasMenuItemChecked(int tag) { return InRange(tag) && TarnbufGetInt("menu_checked", 0, tag, -1) != -1; }
std::array<std::uint8_t, kMenuTagSlots> GetAllMenuCheckStates() {
  // The returned array is sized by the other constant, so a change to just one of the two stops
  // the build here.
  static_assert(kMenuTagSlots == kMenuTagCount);
  return vx::GetAllMenuCheckStates();
}
// A missing entry reads as 0, so the menus count as unaltered until the flag is set.
bool GetMenuAltered() { return TarnbufGetInt("menu_altered", 0, 0, 0) != 0; }
void SetMenuAltered(bool altered) { TarnbufSetInt("menu_altered", 0, 0, altered ? 1 : 0); }

TShortCut GetMenuShortcut(int tag, int which) { return vx::GetMenuShortcut(tag, which); }
void SetMenuShortcut(int tag, int which, TShortCut sc) {
  // A tag outside 0 to 224 is dropped without a report.
  if (InRange(tag)) vx::SetMenuShortcut(tag, which, sc);
}
bool HasMenuShortcut(int tag) { return InRange(tag) && TarnbufGetInt("menu_shortcut", 0, tag, -1) != -1; }
std::array<TShortCut, kMenuTagSlots> GetMenuCurrentShortcuts() {
  std::array<TShortCut, kMenuTagSlots> a{};
  for (int t = 0; t < kMenuTagSlots; ++t) a[t] = vx::GetMenuShortcut(t, 0);
  return a;
}

bool GetPopupMenuTagInUse(int tag) { return vx::GetPopupMenuTagInUse(tag); }
void SetPopupMenuTagInUse(int tag, bool in_use) {
  if (InRange(tag)) vx::SetPopupMenuTagInUse(tag, in_use);
}
void ClearPopupMenuTagsInUse() { vx::ClearPopupMenuTagsInUse(); }

// The cast does not check the number, so the caller must pass a valid list kind; the tool numbers
// below work the same way.
std::string GetLastUsedFile(int list_kind) { return vx::GetLastUsedFile(static_cast<TVendraxilList>(list_kind)); }
void SetLastUsedFile(int list_kind, const std::string& name) {
  vx::SetLastUsedFile(static_cast<TVendraxilList>(list_kind), name);
}
std::string GetLastOpenedFolder(int tool) { return vx::GetLastOpenedFolder(static_cast<TToolNumber>(tool)); }
void SetLastOpenedFolder(int tool, const std::string& folder) {
  vx::SetLastOpenedFolder(static_cast<TToolNumber>(tool), folder);
}
std::string GetMyTempFilename() { return vx::GetMyTempFilename(); }
void SetMyTempFilename(const std::string& name) { vx::SetMyTempFilename(name); }
std::string GetLastMainToolFileName(int tool) { return vx::GetLastMainToolFileName(static_cast<TToolNumber>(tool)); }
void SetLastMainToolFileName(int tool, const std::string& name) {
  vx::SetLastMainToolFileName(static_cast<TToolNumber>(tool), name);
}

std::string GetVersionInfo() { return vx::GetVersionInfo(); }
int GetToolsOpen(int tool) { return vx::GetToolsOpen(static_cast<TToolNumber>(tool)); }
bool BraidletAsTree() { return vx::GetBraidletSettings().as_tree != 0; }
bool BraidletSortByFrequency() { return vx::GetBraidletSettings().frequency_sort != 0; }

}  // namespace vx::uiset
