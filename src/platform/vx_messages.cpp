/*
 * Builds the suite's standard messages and questions from named resource strings and sends them
 * out by two routes, one for telling and one for asking. Each route tries its installed hook first
 * and falls back to the standard error when there is none or it throws a std::exception. A
 * question that falls back counts as refused.
 */
#include "platform/vx_messages.h"

#include <cstdio>
#include <exception>

#include "platform/vx_log.h"
#include "platform/vx_strings.h"

namespace vx {

TShowMessageProc ShowMessageHook;
TAskQuestionProc AskQuestionHook;
bool Global_run_without_error_messages = false;

namespace {
void warn(const char* name, std::initializer_list<FormatArg> args) {
  ShowSuiteMessage(TMessageKind::Warning, ResStr("_VXError"), Format(ResStr(name), args));
}
void inform(const char* name, std::initializer_list<FormatArg> args) {
  ShowSuiteMessage(TMessageKind::Information, ResStr("_VXInformation"), Format(ResStr(name), args));
}
// Only mrYes counts as agreement: No, Cancel and a question nobody could be asked all give false.
bool ask_yes(const std::string& text, int help = 0) {
  return AskSuiteQuestion(TMessageKind::Confirmation, ResStr("_VXConfirm"), text, TQuestionButtons::YesNo, help) ==
         mrYes;
}
}  // namespace

void ShowSuiteMessage(TMessageKind kind, const std::string& caption, const std::string& text) {
  try {
    if (ShowMessageHook) {
      ShowMessageHook(kind, caption, text);
      // Leaving here keeps a message the hook has shown from being printed again below.
      return;
    }
  } catch (const std::exception&) {
    // The window could not show it: the message goes to the standard error below.
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

int AskSuiteQuestion(TMessageKind kind, const std::string& caption, const std::string& text, TQuestionButtons buttons,
                     int help_context) {
  try {
    if (AskQuestionHook) return AskQuestionHook(kind, caption, text, buttons, help_context);
  } catch (const std::exception&) {
    // The window could not ask: the question goes to the standard error below, unanswered.
  }
  std::fprintf(stderr, "%s: %s (not asked)\n", caption.c_str(), text.c_str());
  // With no answer, YesNo gives mrNo (7) while YesNoCancel and OkCancel give mrCancel (2), so the
  // caller gets a button that its dialog has.
  return buttons == TQuestionButtons::YesNo ? mrNo : mrCancel;
}

void IsntACurrentVendraFile(const std::string& filename) { warn("_VXIsntACurrentVendraFile", {filename}); }
void IsntVendraFile(const std::string& filename) { warn("_VXIsntVendraFile", {filename}); }

void WrongToolForFile(const std::string& filename, TToolNumber tool) {
  std::string name = Tool_Name(tool);
  if (name.empty()) name = ResStr("_VXNoTool");
  warn("_VXWrongToolForFile", {filename, name});
}

void SavedOK(const std::string& filename) { inform("_VXSavedOK", {filename}); }

// Joins the saved text, the caller's message if there is one, and the question as lines of one
// dialog. It doesn't go through ask_yes, which would show it as a confirmation.
bool SavedOKOpenNow(const std::string& filename, const std::string& message) {
  std::string text = Format(ResStr("_VXSavedOK"), {filename});
  if (!message.empty()) text += "\n" + message;
  text += "\n" + ResStr("_VXOpenNowQ");
  return AskSuiteQuestion(TMessageKind::Information, ResStr("_VXInformation"), text, TQuestionButtons::YesNo) == mrYes;
}

void FailedToSave(const std::string& filename) { warn("_VXFailedToSave", {filename}); }
void FailedToRead(const std::string& filename) { warn("_VXFailedToRead", {filename}); }
void FailedToFind(const std::string& filename) { warn("_VXFailedToFind", {filename}); }
void ProvideAFilenameOrCancel() { warn("_VXProvideAFilenameOrCancel", {}); }
void IndexFilenameNeeded() { warn("_VXIndexFilenameNeeded", {}); }
bool OKtoReplaceWithNewVersion(const std::string& filename) {
  return ask_yes(Format(ResStr("_VXReplaceQ"), {filename}));
}
bool OKToOverwriteWithBackup(const std::string& filename) {
  return ask_yes(Format(ResStr("_VXOverwriteWithBackupQ"), {filename}));
}

// Goes out as an OK/Cancel question because ShowSuiteMessage has no parameter for a help context;
// the answer is dropped, so Cancel changes nothing. With the flag set, not even the standard error
// gets the text.
void WarnAboutAndRecommend(const std::string& caption, const std::string& message, int help_context) {
  if (Global_run_without_error_messages) return;
  AskSuiteQuestion(TMessageKind::Warning, caption, message, TQuestionButtons::OkCancel, help_context);
}

bool OKToDoX(const std::string& question, int help_context) { return ask_yes(question, help_context); }

void CancellingAsNoneOfTheSourceTextsFound(int total) { warn("_VXNoSourceTextsFound", {total}); }

void MenuShortcutAlreadyInUse(const std::string& shortcut, const std::string& function_name,
                              const std::string& caption) {
  warn("_VXShortcutInUse", {shortcut, function_name, caption});
}

// Hands back the raw answer, since the caller must tell No from Cancel; with no hook it is
// mrCancel.
int StartNewToolInstance() {
  return AskSuiteQuestion(TMessageKind::Confirmation, ResStr("_VXConfirm"), ResStr("_VXStartNewInstanceQ"),
                          TQuestionButtons::YesNoCancel);
}

// With no hook installed this is false, which means carry on.
bool EscapePressedWantToQuit() { return ask_yes(ResStr("_VXWantToStopQ")); }

void ToSeeBraidletDetailsGetWordsIntoListbox() { inform("_VXGetWordsIntoListbox", {}); }
void NoStopList() { warn("_VXNoStopList", {}); }
void InvalidNumber(const std::string& text) { warn("_VXInvalidNumber", {text}); }

// The text goes to the log before it is shown, so trouble in showing it cannot cost the log line.
void Yikes(const std::string& where) {
  std::string text = Format(ResStr("_VXInternalProblem"), {where});
  AddToLogFile(text);
  ShowSuiteMessage(TMessageKind::Error, ResStr("_VXError"), text);
}

const std::string& YesorNo(bool value) { return ResStr(value ? "_VXYes" : "_VXNo"); }

}  // namespace vx
