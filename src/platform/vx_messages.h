// Messages and questions to the user from code that has no window of its own, and the suite's
// standard dialogs built on them. The window layer installs ShowMessageHook and
// AskQuestionHook once the GUI exists; until then (and in tests) messages go to stderr and
// questions get their safe answer (no, cancel) without asking.
#pragma once

#include <functional>
#include <string>

#include "platform/vx_defs.h"

namespace vx {

enum class TMessageKind { Information, Warning, Error, Confirmation };

using TShowMessageProc = std::function<void(TMessageKind kind, const std::string& caption, const std::string& text)>;
// Null means: write "caption: text" to stderr.
extern TShowMessageProc ShowMessageHook;

// Shows one message through the hook (or stderr). Never throws.
void ShowSuiteMessage(TMessageKind kind, const std::string& caption, const std::string& text);

// Answers of questions (the values of the modal results they stand for).
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

enum class TQuestionButtons { YesNo, YesNoCancel, OkCancel };
using TAskQuestionProc = std::function<int(TMessageKind kind, const std::string& caption, const std::string& text,
                                           TQuestionButtons buttons, int help_context)>;
// Null means: no one can be asked; the answer is No (YesNo), Cancel (YesNoCancel, OkCancel).
extern TAskQuestionProc AskQuestionHook;
int AskSuiteQuestion(TMessageKind kind, const std::string& caption, const std::string& text, TQuestionButtons buttons,
                     int help_context = 0);

// When set, the warnings that a batch run would show are skipped.
extern bool Global_run_without_error_messages;

// ---- the standard file messages -----------------------------------------------------------
// The file was written by an earlier version of the suite.
void IsntACurrentVendraFile(const std::string& filename);
// The file is not a suite file (or is damaged).
void IsntVendraFile(const std::string& filename);
// The file belongs to another tool.
void WrongToolForFile(const std::string& filename, TToolNumber tool);
void SavedOK(const std::string& filename);
// Reports the save and offers to open the file; True when the user wants it opened.
bool SavedOKOpenNow(const std::string& filename, const std::string& message);
void FailedToSave(const std::string& filename);
void FailedToRead(const std::string& filename);
void FailedToFind(const std::string& filename);
void ProvideAFilenameOrCancel();
void IndexFilenameNeeded();
// True when the user agrees to replace the existing file.
bool OKtoReplaceWithNewVersion(const std::string& filename);
// True when the user agrees to overwrite the file (a backup is kept by the caller).
bool OKToOverwriteWithBackup(const std::string& filename);

// ---- other standard dialogs -----------------------------------------------------------------
void WarnAboutAndRecommend(const std::string& caption, const std::string& message, int help_context);
// True on Yes.
bool OKToDoX(const std::string& question, int help_context);
void CancellingAsNoneOfTheSourceTextsFound(int total);
void MenuShortcutAlreadyInUse(const std::string& shortcut, const std::string& function_name,
                              const std::string& caption);
// mrYes: start another instance; mrNo: go on here; mrCancel: give up.
int StartNewToolInstance();
// True when the user wants to stop.
bool EscapePressedWantToQuit();
void ToSeeBraidletDetailsGetWordsIntoListbox();
void NoStopList();
void InvalidNumber(const std::string& text);

// The suite's internal alert: something that should never happen did. Logged (when logging)
// and shown; the program goes on.
void Yikes(const std::string& where);

// "Yes" or "No".
const std::string& YesorNo(bool value);

}  // namespace vx
