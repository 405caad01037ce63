// The settings the window layer reads and writes through the suite's shared-settings store:
// menu check states and shortcuts, right-click choices, last files and folders, the braidlet
// display settings. One place, so the windows never depend on how the store keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/customise_menuU.h"

namespace vx::uiset {

inline constexpr int kMenuTagSlots = 225;  // command tags 0..224 have stored states

bool GetMenuItemChecked(int tag);
void SetMenuItemChecked(int tag, bool checked);
std::array<std::uint8_t, kMenuTagSlots> GetAllMenuCheckStates();
// True when the store holds a check state / shortcut of its own for the tag (else the menu's
// design-time one is stored the first time the menus are built).
bool HasMenuItemChecked(int tag);
bool HasMenuShortcut(int tag);
bool GetMenuAltered();
void SetMenuAltered(bool altered);

TShortCut GetMenuShortcut(int tag, int which);
void SetMenuShortcut(int tag, int which, TShortCut sc);
std::array<TShortCut, kMenuTagSlots> GetMenuCurrentShortcuts();

bool GetPopupMenuTagInUse(int tag);
void SetPopupMenuTagInUse(int tag, bool in_use);
void ClearPopupMenuTagsInUse();

std::string GetLastUsedFile(int list_kind);
void SetLastUsedFile(int list_kind, const std::string& name);
std::string GetLastOpenedFolder(int tool);
void SetLastOpenedFolder(int tool, const std::string& folder);
std::string GetMyTempFilename();
void SetMyTempFilename(const std::string& name);
std::string GetLastMainToolFileName(int tool);
void SetLastMainToolFileName(int tool, const std::string& name);

std::string GetVersionInfo();
int GetToolsOpen(int tool);
// The braidlet display settings: byte 0 as-tree flag, byte 1 frequency-sort flag.
bool BraidletAsTree();
bool BraidletSortByFrequency();

}  // namespace vx::uiset
