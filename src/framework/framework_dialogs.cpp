/*
 * Sends the framework's questions and messages through one shared set of hooks, created on first
 * use. While a hook is empty, a question is answered No and a message goes to stderr.
 */
#include "framework/framework_dialogs.h"

#include <cstdio>

namespace vx {

TFrameworkDialogs& FrameworkDialogs() {
  static TFrameworkDialogs d;
  return d;
}

bool AskYesNo(const std::string& caption, const std::string& text) {
  auto& d = FrameworkDialogs();
  return d.AskYesNo ? d.AskYesNo(caption, text) : false;
}

void ShowFrameworkMessage(const std::string& caption, const std::string& text) {
  auto& d = FrameworkDialogs();
  if (d.ShowMessage)
    d.ShowMessage(caption, text);
  else
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace vx
