// Questions the framework asks the user. The window layer installs real dialogs; until then
// (and in tests) the defaults below answer without asking.
#pragma once

#include <functional>
#include <string>

namespace vx {

struct TFrameworkDialogs {
  // Yes/No question; default: No.
  std::function<bool(const std::string& caption, const std::string& text)> AskYesNo;
  // A message with an OK button; default: a line on stderr.
  std::function<void(const std::string& caption, const std::string& text)> ShowMessage;
  // None of the request's source texts exists (total texts); default: a line on stderr.
  std::function<void(float total)> CancellingAsNoneOfTheSourceTextsFound;
  // Some source texts are missing: True when the user cancels; default: go on (False).
  std::function<bool(float found, float total)> CancelAsSomeSourceTextsNotFound;
};

// The program's one set of hooks.
TFrameworkDialogs& FrameworkDialogs();

bool AskYesNo(const std::string& caption, const std::string& text);
void ShowFrameworkMessage(const std::string& caption, const std::string& text);

}  // namespace vx
