// The tool shell as the main window uses it: the stored-file record, the closing flag, the
// shared menu commands, the caption, the last-file item, window placement and the wait for
// the controller's window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vx_defs.h"

class QWidget;

namespace vx {

class TMenuItem;
class TDataModuleVendraxil;
class TVXStatusBar;
class TVendraxilholder;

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
TPlacement ComputeMainWindowPlacement(int tool, int caption_height, int full_width, int full_height, int tools_open,
                                      int dpi, int monitor_left, int monitor_top);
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
void ActivateMainForm(QWidget* Form, TDataModuleVendraxil* dm, const std::function<void(int)>& OnSettingsRefresh);

// ---- services of the shell for lists, dialogs and the status bar

// "N entries" into the status bar's general panel.
void ShowEntryCount(TVXStatusBar* StatusBar, int Count);

struct THeading {
  std::string caption;
  int width = 0;
};
// One heading: the caption, width 100.
void SingleColumnHeadings(const std::string& Caption, std::vector<THeading>& Headings);

// The typing mode the settings hold: 0 type-in (tag 176), 1 set categories (177), else 2.
int CurrentTypingMode();

// Saves the lines to FileName (UTF-8, one a line); when that file does not exist yet the user
// is asked for a name first (AskName: empty means cancelled). An existing file is replaced.
// False on cancel or when the file cannot be written.
bool SaveStringsAskingName(std::string& FileName, const std::vector<std::string>& Lines,
                           const std::function<std::string(const std::string& suggested)>& AskName = {});

// Every direct child spin box of Container that takes fractions gets the range [Min, Max].
void SetSpinEditsFloatRange(QWidget* Container, float Min, float Max);

// The list kind, data flag and folder the file dialogs were last prepared for.
struct BaseDataSetType {
  std::uint8_t list = 25;
  bool hasdata = false;
  std::string def_folder;
};
BaseDataSetType& DialogCache();
// Prepares the file dialogs for a list kind: does nothing when the kind, the has-a-document
// state and the last folder of the tool are those of the last preparation; else records them
// (and the kind into the stored-file record) and returns True. Folder: where the dialogs start.
bool PrepareFileDialogs(std::uint8_t ListKind, bool HasHolder, std::string* Folder = nullptr);

struct TSharedCommandContext {
  std::function<bool()> OnOpen;
  std::function<void()> OnClose;
  std::function<void()> OnHelp;
  std::function<void()> OnStatusBarToggled;
  // The stand-ins for the controller's settings windows (Settings > Index and Settings >
  // Specific to this Tool), shown when no controller runs; with one the commands are posted.
  std::function<void()> OnIndexSettings;
  std::function<void()> OnToolSettings;
  // A command that only the controller carries out found none running (its caption).
  std::function<void(const std::string& caption)> OnNeedsController;
  // The document holder the window shows (nullptr without one): the tag-display commands set
  // its tag display.
  TVendraxilholder* holder = nullptr;
};
// The commands common to the suite's tools; True when the tag was handled.
bool HandleSharedMenuCommand(TMenuItem* Sender, int Tag, const TSharedCommandContext& ctx);

}  // namespace uishell
}  // namespace vx
