/*
 * Holds the main window's shell services: its placement and caption, the refresh on activation,
 * file checks and saving, dialog preparation and the menu commands shared by the suite. Menu
 * commands arrive at HandleSharedMenuCommand, which answers them here, through a callback of the
 * context, or by posting a code to the controller. Two pieces of state live here: the closing
 * flag, which turns activation into a no-op, and the dialog cache, which tells whether the file
 * dialogs need preparing again. Much of the rest depends on current_tool_var, which must be set
 * first.
 */
#include "ui/ui_shell.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <filesystem>

#include "framework/work_derived.h"
#include "platform/vx_crash.h"
#include "platform/vx_dates.h"
#include "platform/vx_defs.h"
#include "platform/vx_log.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "shell/exception_handling_unit.h"
#include "shell/menu_tags.h"
#include "shell/multi_tool_base.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"
#include "ui/TMS_consts.h"
#include "ui/ToolPagesU.h"
#include "ui/customise_menuU.h"
#include "ui/tool_data_module.h"
#include "ui/ui_link.h"
#include "ui/ui_settings.h"
#include "ui/vx_statusbar.h"

namespace vx::uishell {

namespace {
// Set by MarkToolClosing and by the Close command; only ResetClosingForTests clears it again.
bool closing_flag = false;

// The holder's tag display that a View > Tag display item sets (219-221 give 0-2, 223 gives 3).
std::uint8_t TagDisplayOfMenuTag(int Tag) {
  // WordsHidden needs its own case because the tags have a gap: 220 - 219 gives 1 as wanted, but
  // 223 - 219 would give 4, not 3. The caller keeps TagDisplayUnchanged away from here.
  return Tag == menu::WordsHidden ? 3 : static_cast<std::uint8_t>(Tag - menu::TagsHidden);
}
}  // namespace

TVXStored_File_rec& CurrentStoredFile() { return vx::CurrentStoredFile; }

bool ToolClosing() { return closing_flag; }

void MarkToolClosing() {
  closing_flag = true;
  if (global_keeping_log)
    AddToLogFile("********** " + Format(ResStr("_VXClosingATool"), {Tool_Name(current_tool_var)}));
}

void ResetClosingForTests() { closing_flag = false; }

// Only a backslash followed by a small n changes, so C:\new\a.tokens becomes C:\New\a.tokens. The
// result is for display: on a case-sensitive file system it may no longer name the file.
std::string LastFileMenuCaption(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The bound on i + 1 lets a name that ends in a backslash through unchanged.
    if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == 'n') {
      out += "\\N";
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The window takes three quarters of the screen but at least 640 by 460, and shifts right and down
// with the number of tools open. With tool 2, caption 30, a 1920 by 1080 screen at 0,0, two tools
// open and 96 dpi, the offset is 96 * 2 / 4 = 48, so left is 3 * 30 + 48 = 138, top is 90 + 48 =
// 138 and the size is 1440 by 810.
TPlacement ComputeMainWindowPlacement(int tool, int cap, int full_width, int full_height, int tools_open, int dpi,
                                      int monitor_left, int monitor_top) {
  // Dividing first rounds down to a multiple of 3: a width of 1366 gives 341 * 3 = 1023.
  const int w = (full_width / 4) * 3;
  const int h = (full_height / 4) * 3;
  auto scaled = [dpi](int v) { return v * dpi / 96; };
  const int off = scaled(dpi * tools_open / 4);
  TPlacement p{};
  p.left = (tool + 1) * cap + off + monitor_left;
  p.top = 3 * cap + off + monitor_top;
  p.height = std::max(scaled(460), h);
  p.width = std::max(scaled(640), w);
  return p;
}

void PlaceMainWindow(QWidget* form) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !form) return;
  // The available geometry leaves out taskbars and docks, and its origin is passed on as the
  // monitor offset.
  const QRect avail = screen->availableGeometry();
  const int cap = form->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int dpi = std::max(96, static_cast<int>(screen->logicalDotsPerInch()));
  TPlacement p = ComputeMainWindowPlacement(current_tool_var, cap, avail.width(), avail.height(),
                                            uiset::GetToolsOpen(current_tool_var), 96, avail.left(), avail.top());
  (void)dpi;  // Qt scales by itself; the arithmetic works in device-independent pixels
  form->setGeometry(p.left, p.top, p.width, p.height);
}

// The controller is told even when form is null; only the window title needs the form.
void SetMainCaption(QWidget* form, const std::string& FileName) {
  QString caption;
  if (FileName.empty()) {
    caption = QString::fromStdString(Tool_Name(current_tool_var));
    uilink::PostToController(cmd::WindowGone);
  } else {
    caption = QString::fromStdString(FileName);
    uilink::PostToController(cmd::WindowUp);
  }
  if (form) form->setWindowTitle(caption);
  // An empty caption is kept from replacing the application's display name, which would happen if
  // the tool's name came back empty.
  if (!caption.isEmpty()) QApplication::setApplicationDisplayName(caption);
}

void SetApplicationFont() {
  QFont font("Segoe UI", 9);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
}

void ActivateMainForm(QWidget* Form, TDataModuleVendraxil* dm, const std::function<void(int)>& OnSettingsRefresh) {
  (void)Form;
  // Activations still arrive while windows close; returning here keeps them from touching grids
  // and settings that are being taken down.
  if (closing_flag) return;
  ApplyLoggingFromSettings();
  if (global_keeping_log) AddToLogFile(TimeToStr() + ": activating main form", true);
  ToolWindowList().SetAllGridsToStyle(Global_TMSStyle);
  if (OnSettingsRefresh) OnSettingsRefresh(-1);
  // The comparison saves restyling the menu on activations where the style has not changed.
  if (dm && dm->AdvMenuOfficeStylerTDM.Style() != Global_TMSStyle) {
    if (global_keeping_log) AddToLogFile(TimeToStr() + " : menu style to " + TMSStyleName(Global_TMSStyle), true);
    dm->SetMenuAndAppStylerToGLobalStyle();
  }
}

void WaitForControllerWindow() {
  if (!uilink::ControllerPresent()) return;  // nothing to wait for: no controller runs
  Progress().Hide();
  QElapsedTimer t;
  t.start();
  // Events are handled in slices of up to 50 ms, so the message that makes the window known can
  // arrive. After 15 seconds the wait ends without an error, so the caller cannot assume the
  // window is there.
  while (t.elapsed() <= 15000 && !uilink::ControllerMainWindowKnown())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool FileIsForThisTool(const std::string& name, std::string* why) {
  namespace fs = std::filesystem;
  // With the error code a failed look-up does not throw but counts as file not found. A folder
  // fails this test too.
  std::error_code ec;
  if (name.empty() || !fs::is_regular_file(name, ec)) {
    if (why) *why = Format(ResStr("_VXFileNotFound"), {name});
    return false;
  }
  std::string ext = fs::path(name).extension().string();
  // Case is ignored, so X.TOKENS is accepted. Only the last extension counts: x.tokens.bak is
  // refused. The cast to unsigned char is needed because std::tolower is undefined for negative
  // values.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kOurs[] = {".tokens",     ".types",      ".stats",        ".markup",
                                      ".base_pairs", ".base_index", ".base_index_bl"};
  for (const char* e : kOurs)
    if (ext == e) return true;
  if (why) *why = Format(ResStr("_VXNotAFileForThisTool"), {name, Tool_Name(current_tool_var)});
  return false;
}

void ShowEntryCount(TVXStatusBar* StatusBar, int Count) {
  if (StatusBar)
    StatusBar->PutAStatusbarMessage(kPanelGeneral, QString::fromStdString(Format(ResStr("_VXNEntries"), {Count})));
}

void SingleColumnHeadings(const std::string& Caption, std::vector<THeading>& Headings) {
  Headings.assign(1, THeading{Caption, 100});
}

int CurrentTypingMode() {
  // The order decides when both items are checked: type-in wins.
  if (uiset::GetMenuItemChecked(menu::TypeIn)) return 0;
  if (uiset::GetMenuItemChecked(menu::SetCategories)) return 1;
  return 2;
}

// FileName is both input and output: a name chosen by the user is stored in it before writing, and
// stays there even if the write then fails.
bool SaveStringsAskingName(std::string& FileName, const std::vector<std::string>& Lines,
                           const std::function<std::string(const std::string&)>& AskName) {
  std::error_code ec;
  // A regular file that already exists is replaced without asking.
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec)) {
    std::string chosen;
    // AskName takes precedence over the Qt dialog. With neither AskName nor an application object,
    // chosen stays empty and the call ends as a cancel.
    if (AskName) {
      chosen = AskName(FileName);
    } else if (qApp) {
      chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), QString::fromStdString(FileName))
                   .toStdString();
    }
    if (chosen.empty()) return false;
    FileName = chosen;
  }
  std::string text;
  for (const std::string& l : Lines) text += l + "\n";
  // Only EStreamError becomes False; any other exception goes on to the caller.
  try {
    WriteFileAtomically(FileName, text.data(), text.size());
  } catch (const EStreamError&) {
    return false;  // the caller says what went wrong
  }
  return true;
}

void SetSpinEditsFloatRange(QWidget* Container, float Min, float Max) {
  if (!Container) return;
  // Spin boxes nested deeper, such as those inside a group box, keep their range. Qt moves a
  // current value that lies outside the new range to its nearest end.
  for (QDoubleSpinBox* s : Container->findChildren<QDoubleSpinBox*>(Qt::FindDirectChildrenOnly))
    s->setRange(static_cast<double>(Min), static_cast<double>(Max));
}

BaseDataSetType& DialogCache() {
  static BaseDataSetType cache;
  return cache;
}

bool PrepareFileDialogs(std::uint8_t ListKind, bool HasHolder, std::string* Folder) {
  BaseDataSetType& c = DialogCache();
  const std::string folder = uiset::GetLastOpenedFolder(current_tool_var);
  // Filled in before the early return, so the caller gets the folder even when nothing has
  // changed.
  if (Folder) *Folder = folder;
  if (c.list == ListKind && c.hasdata == HasHolder && c.def_folder == folder) return false;
  c.list = ListKind;
  c.hasdata = HasHolder;
  CurrentStoredFile().list_type = ListKind;
  c.def_folder = folder;
  return true;
}

// True means that the tag is dealt with, even if nothing visible happened; False leaves it to the
// caller.
bool HandleSharedMenuCommand(TMenuItem* Sender, int Tag, const TSharedCommandContext& ctx) {
  // Returns true even when posting fails: the command is still handled, and OnNeedsController
  // reports it with the item's caption, or with the tag number when there is no Sender.
  auto post_back = [&](std::uint16_t code) {
    if (!uilink::PostToController(code) && ctx.OnNeedsController)
      ctx.OnNeedsController(Sender ? StripHotkey(Sender->Caption) : std::to_string(Tag));
    return true;
  };
  switch (Tag) {
    case menu::SaveAsPlainText: return false;  // no tool-window pages with a memo in this tool
    case menu::Open:
      if (ctx.OnOpen) ctx.OnOpen();
      return true;
    // Claimed only while a modal window is active; otherwise the caller gets to handle Delete.
    case menu::Delete: return QApplication::activeWindow() && QApplication::activeWindow()->isModal();
    case menu::Close:
      // Set before OnClose runs, so activations during the close already return early in
      // ActivateMainForm.
      closing_flag = true;
      if (ctx.OnClose) ctx.OnClose();
      return true;
    case menu::Ruler: return true;                               // no grid to draw a ruler on
    case menu::CauseACrash: CauseADivisionCrash(); return true;  // for trying the crash reporter
    case menu::Colours: return post_back(cmd::ColoursPage);
    case menu::Font: return post_back(cmd::FontPage);
    case menu::Language: return post_back(cmd::LanguagePage);
    case menu::Folders: return post_back(cmd::FoldersPage);
    case menu::Tags: return post_back(cmd::TagsPage);
    case menu::StopLemmaMatchLists: return post_back(cmd::ListsPage);
    case menu::ToolSettings:
      // The local window opens only when no controller runs and a callback is set. Without the
      // callback the command is posted like the others, and a failed post is reported.
      if (!uilink::ControllerPresent() && ctx.OnToolSettings) {
        ctx.OnToolSettings();
        return true;
      }
      return post_back(cmd::ToolSettings);
    case menu::ChooseTexts: return post_back(cmd::ChooseTextsPage);
    case menu::Customise: return post_back(cmd::CustomisePage);
    case menu::IndexSettings:
      if (!uilink::ControllerPresent() && ctx.OnIndexSettings) {
        ctx.OnIndexSettings();
        return true;
      }
      return post_back(cmd::IndexSettings);
    case menu::StatusBar:
    case menu::MainToolbar:
      if (ctx.OnStatusBarToggled) ctx.OnStatusBarToggled();
      return true;
    case menu::PageSetup: return true;
    case menu::TileVertically: return post_back(cmd::TileVertically);
    case menu::TileHorizontally: return post_back(cmd::TileHorizontally);
    case menu::Help:
      if (ctx.OnHelp) ctx.OnHelp();
      return true;
    case menu::AboutAndMemory: return post_back(cmd::AboutAndMemory);
    case menu::TagsHidden:
    case menu::TagsAsPrefix:
    case menu::TagsAsSuffix:
    case menu::WordsHidden:
    case menu::TagDisplayUnchanged:
      // Without a holder neither the check state nor the display changes. TagDisplayUnchanged
      // records its check state but leaves the holder as it is.
      if (ctx.holder) {
        uiset::SetMenuItemChecked(Tag, true);
        if (Tag != menu::TagDisplayUnchanged) ctx.holder->SetTextSettingsTagDisplay(TagDisplayOfMenuTag(Tag));
      }
      return true;  // no grid to redraw
    case menu::NoMenuAction: return true;
    default: return false;
  }
}

}  // namespace vx::uishell
