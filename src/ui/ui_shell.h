// The tool shell as the main window uses it: the stored-file record, the closing flag, the
// shared menu commands, the caption, the last-file item, window placement and the wait for
// the controller's window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vx_defs.h"

class QWidget;

namespace vx {

class TMenuItem;
class TDataModuleVendraxil;

namespace uishell {

// The file the main window opens next: its name and the kind of list it holds.
TVXStored_File_rec& CurrentStoredFile();

bool ToolClosing();
void MarkToolClosing();
void ResetClosingForTests();

// The last main file as a menu caption ("\n" in a folder name must not read as a line break).
std::string LastFileMenuCaption(const std::string& name);

struct TPlacement {
  int left, top, width, height;
};
// Left/top/width/height of the main window from the screen, caption height and tools open.
TPlacement ComputeMainWindowPlacement(int tool, int caption_height, int full_width,
                                      int full_height, int tools_open, int dpi,
                                      int monitor_left, int monitor_top);
void PlaceMainWindow(QWidget* form);
// The window's caption: the tool's name when no file shows (and "no file" to the controller),
// else the file's name.
void SetMainCaption(QWidget* form, const std::string& FileName);

// Waits (letting events through) for the controller's window; returns at once without one.
void WaitForControllerWindow();

// Checks that a file is one this tool opens (an index file or a braidlet result); explains
// why not in `why`.
bool FileIsForThisTool(const std::string& name, std::string* why);

// The application's default font (Segoe UI, 9 points).
void SetApplicationFont();

// On each activation of the main window, unless the tool is closing: logging follows the
// settings, the grids and (when its style changed) the menu follow Global_TMSStyle, and the
// window refreshes from the settings (OnSettingsRefresh(-1)).
void ActivateMainForm(QWidget* Form, TDataModuleVendraxil* dm,
                      const std::function<void(int)>& OnSettingsRefresh);

struct TSharedCommandContext {
  std::function<bool()> OnOpen;
  std::function<void()> OnClose;
  std::function<void()> OnHelp;
  std::function<void()> OnStatusBarToggled;
  bool has_holder = false;
};
// The commands common to the suite's tools; True when the tag was handled.
bool HandleSharedMenuCommand(TMenuItem* Sender, int Tag, const TSharedCommandContext& ctx);

}  // namespace uishell
}  // namespace vx
