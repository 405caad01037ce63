// The link between this tool and the suite controller: numbered commands in both directions,
// the registration of the tool's main window, and the first handling of every command the
// controller sends. It is the one place that writes the command message; every other unit
// sends a command through PostToController.
//
// Command word (WParam of message 0x401): bits 0-15 the command code, bits 16-23 the sending
// tool's number, bits 24-31 zero. LParam is the sender's window id.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/suite_link.h"
#include "platform/vx_defs.h"

namespace vx {

// The tool's main window; 0 before it exists and after shut-down.
extern TWindowId global_own_HWnd;

// ---- command codes --------------------------------------------------------------------------
// The codes of the command word, the same in both directions: what the tool posts to the
// controller, what the controller (or the tool itself) posts to the tool's window.
namespace cmd {
enum TCommand : std::uint16_t {
  ConcordanceRequest = 50,  // a request file for the concordance tool is saved
  ToolSettings = 66,
  IndexSettings = 72,
  TileVertically = 110,
  TileHorizontally = 111,
  SettingsChanged = 233,  // re-read logging (and, in the window, settings)
  LoadList0 = 234,        // 234, 236, 238, 240: load list 0..3
  ClearList0 = 235,       // 235, 237, 239, 241: clear list 0..3
  OpenHandedOverFile = 613,
  WizardPhase2 = 615,
  NoAction = 701,
  AboutAndMemory = 951,
  // The controller's settings pages.
  FontPage = 1130,
  LanguagePage = 1230,
  ChooseTextsPage = 1240,
  ColoursPage = 1260,
  ListsPage = 1460,  // stop, lemma and match lists
  FoldersPage = 1600,
  TagsPage = 1790,
  CustomisePage = 4440,
  Quit = 1350,
  WindowGone = 4600,  // the tool's window is gone, or shows no file
  WindowUp = 4601,    // the tool's window is up, or shows a file
  NewInstance = 4602,
  ScriptProgress = 5640,
  // The progress display (shell/vendra_minimal_progress.h).
  ProgressShowWhere = 6100,
  ProgressMemory = 6101,
  ProgressTimeToGo = 6102,
  ProgressThisPercent = 6104,
  ProgressOverallPercent = 6105,
  ProgressLongMessage = 6106,
  ProgressHide = 6107,
  ProgressRunningWords = 6108,
  ProgressClearPercentages = 6111,
  ProgressClearAll = 6112,
  ProgressShortMessage = 6113,
  StopAtEndOfFile = 6120,
  StopAsap = 6121,
  PanicStop = 6122,
};
}  // namespace cmd

constexpr std::uint32_t MakeCommandWord(std::uint16_t code, TToolNumber tool) {
  return std::uint32_t(code) | (std::uint32_t(tool) << 16);
}

// A received command, decoded (8 bytes): the code first.
struct TDecodedMessage {
  std::uint16_t code = 0;
  std::uint8_t tool = 0;     // the sending tool
  std::uint8_t high = 0;     // bits 24-31 of the command word (0 from every sender of the suite)
  std::uint32_t sender = 0;  // low 32 bits of the sender's window id
};
static_assert(sizeof(TDecodedMessage) == 8);
TDecodedMessage MessageFromCallingProgram(const TSuiteMessage& msg);

// ---- sending --------------------------------------------------------------------------------
// Posts message 0x4E4 to the controller: WParam the tool number, LParam the own window.
void AnnounceToController();
// Announces and posts the command. False, posting nothing, when the own window or the
// controller's window is 0 or both are the same window. Never waits for the controller.
bool PostToController(std::uint16_t code);
// Posts the command message to the tool's own main window.
bool PostToOwnWindow(std::uint16_t code);
// Posts any message to the own window (the wizard's phase request, for one).
bool PostMessageToOwnWindow(std::uint32_t message, std::uint32_t wparam, std::uint64_t lparam);

// ---- the own window's message socket ----------------------------------------------------------
// Opens the main window's socket; global_own_HWnd := its window id.
bool CreateOwnWindow(std::string* why_not = nullptr);
// Closes the socket (global_own_HWnd stays until UnregisterMainWindow).
void DestroyOwnWindow();
// The socket to watch for reading (-1 when none).
int OwnWindowFd();
// Takes every waiting message without blocking and hands each accepted one to dispatch;
// refused ones are logged when logging is on. Answers how many were dispatched.
int ProcessOwnWindowMessages(const std::function<void(const TSuiteMessage&)>& dispatch);

// ---- registration ---------------------------------------------------------------------------
void RegisterMainWindow();
void UnregisterMainWindow();
// The unit's closing work at program end: UnregisterMainWindow and the socket closed.
void FinaliseVendraMinimal();

// ---- commands from the controller -----------------------------------------------------------
// What the window layer and the lemmatiser stand-in supply. Empty hooks do nothing.
struct TControllerCommandHooks {
  std::function<void(int list)> load_word_list;                     // LoadLemmaMatchStopList(n)
  std::function<void(TToolNumber tool, int list)> clear_word_list;  // the lemmatiser's ClearOne
  std::function<void()> terminate;                                  // ends the message loop
};
extern TControllerCommandHooks ControllerCommandHooks;

// The first handler of every command message that reaches the main window.
void HandleControllerCommand(const TSuiteMessage& msg, TDecodedMessage& decoded);

// Captions of the seven stop-at kinds 0..6.
const std::array<std::string, 7>& StopAtCaptions();

// ---- starting another program of the suite --------------------------------------------------
// Starts the program of a suite tool (GetFullToolFilename) and, for the controller, waits
// (letting events through with MyYieldProcess) until it reports itself initialised or more
// than 30 seconds have passed. True at once for the controller when its window is known.
// A missing program, or one that is not a regular executable file, gives False without a
// message; a failed start shows "Can't start" with the file name, captioned "Fatal Error".
// params are split at blanks (double quotes keep blanks); no shell is involved. The started
// program is detached: this process never waits for it to end. Elevated starts are not
// offered here and give False.
bool StartToolOfSuite(TToolNumber tool, const std::string& params, bool AppendStartNumber, bool Elevated);
// The same with the program file given (tests, tools) and the longest wait in seconds.
bool StartSuiteProgram(TToolNumber tool, const std::string& file, const std::string& params, bool AppendStartNumber,
                       int wait_seconds = 30);
// The suite's fixed start number that AppendStartNumber adds.
inline constexpr int kSuiteStartNumber = 7;

}  // namespace vx
