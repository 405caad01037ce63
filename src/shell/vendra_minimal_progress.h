// The program's one progress reporter. Every long operation reports through it: a this-step
// and an overall percentage, a short and a long message, a running-word count and errors.
// It draws on the tool's own status bar (through IProgressStatusBar, which the window
// implements) or hands the 832-byte progress record to the shared settings and posts a
// progress command to the controller. The place is chosen when a display starts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/settings_records.h"
#include "platform/suite_link.h"

namespace vx {

// Where progress is shown.
enum TShellOrTool : std::uint8_t { sotShell = 0, sotTool = 1 };

struct TPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Status-bar panels, by function.
enum TUtilitiesStatusPanels : int {
  spGeneralMessage = 0,
  spShortMessage = 1,
  spOverallPercent = 2,
  spThisPercent = 3,
  spStopButton = 8,
  spHelpButton = 9,
  spLongMessage = 10,
};
inline constexpr int kPanelStyleProgressBar = 8;
inline constexpr int kPanelStyleTextEllipsis = 12;

// What the reporter needs of a status bar; the main window implements it.
class IProgressStatusBar {
 public:
  virtual ~IProgressStatusBar() = default;
  virtual int PanelCount() const = 0;
  virtual void PutAStatusbarMessage(int panel_function, const std::string& text) = 0;
  virtual void PutAStatusbarProgressPercent(int panel_function, int percent) = 0;
  virtual void SetPanelStyle(int panel_function, int style) = 0;
};

// Report actions.
enum TProgressAction : int {
  paThisPercent = 0,
  paOverallPercent = 1,
  paShortMessage = 2,
  paLongMessage = 3,
  paShowWhere = 4,
  paRunningWords = 5,
  paNone = 6,
  paMemory = 7,
  paClearAll = 8,
  paClearPercentages = 9,
  paShowTimeToGo = 10,
  paError = 11,
  paFatalError = 12,
};
// The controller command of an action; 0 for the actions that post none.
std::uint16_t ProgressCommandOf(int action);

// What the window layer supplies. Empty hooks: message boxes go to the suite's message hook
// (ShowSuiteMessage, stderr until the window layer installs it), halting ends the process
// with exit code 1 (static finalisation runs), the other two do nothing.
struct TProgressHooks {
  std::function<void(const std::string& text, const std::string& caption, int style)> message_box;
  std::function<void()> halt;
  std::function<void()> bring_application_to_front;
  std::function<void(TWindowId)> set_foreground_window;
};

class TProgressClass {
 public:
  TProgressClass();
  ~TProgressClass();
  TProgressClass(const TProgressClass&) = delete;
  TProgressClass& operator=(const TProgressClass&) = delete;

  void SetProgressStatusBar(IProgressStatusBar* bar) { ProgressStatusBar = bar; }
  void ClearAllAndShow(TPoint centre_of_app_window, TShellOrTool where);
  void ShowWhere(TShellOrTool where);
  void ClearBarsOnly();
  // Report only when the value changes; True when it did.
  bool ThisPercent(int value);
  bool OverallPercent(int value);
  // At most 200 characters are kept.
  void ProgressShortMessage(const std::string& text);
  void ProgressLongMessage(const std::string& text);
  // The short message, then this-step percentage position*100/out_of when out_of > 0.
  void ProgressShortMessageOutOf(const std::string& text, std::int64_t position, std::int64_t out_of);
  void RunningWords(std::int32_t value);
  void Memory();
  void ShowTimeToGo();
  // Errors are shown even while the reporter is hidden.
  void ShowError(const std::string& text);
  // Shows the message, then halts the program.
  void FatalError(const std::string& text);
  void Hide();
  void SetUseStatusbarProgressThis(bool b);
  void SetUseStatusbarProgressOverall(bool b);
  void ClearAll(TPoint centre);
  void Report(int action);

  const tProgressParams& Params() const { return fparams; }

  bool fuse_statusbar_progress_THIS = false;
  bool fuse_statusbar_progress_OVERALL = false;
  IProgressStatusBar* ProgressStatusBar = nullptr;
  bool Hidden = false;
  TShellOrTool AtShellOrTool = sotShell;
  TProgressHooks hooks;

 private:
  void draw_percent(int panel, int value, bool as_bar);
  void message_box(const std::string& caption);
  tProgressParams fparams;
};

// The program's reporter (made on first use, lives to the end of the program).
TProgressClass& Progress();

// n*100/total in 64-bit arithmetic; 0 when total is 0 or less.
int PercentOf(std::int64_t n, std::int64_t total);
// Report the percentage only when it differs from last (then last := it).
void ShowOverallPercentOf(std::int64_t n, std::int64_t total, int& last);
void ShowThisPercentOf(std::int64_t n, std::int64_t total, int& last, bool forwards = true);

}  // namespace vx
