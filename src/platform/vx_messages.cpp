#include "platform/vx_messages.h"

#include <cstdio>

#include "platform/vx_strings.h"

namespace vx {

TShowMessageProc ShowMessageHook;

void ShowSuiteMessage(TMessageKind kind, const std::string& caption, const std::string& text) {
  try {
    if (ShowMessageHook) {
      ShowMessageHook(kind, caption, text);
      return;
    }
  } catch (...) {
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void IsntACurrentVendraFile(const std::string& filename) {
  ShowSuiteMessage(TMessageKind::Warning, ResStr("_VXError"), Format(ResStr("_VXIsntACurrentVendraFile"), {filename}));
}

void IsntVendraFile(const std::string& filename) {
  ShowSuiteMessage(TMessageKind::Warning, ResStr("_VXError"), Format(ResStr("_VXIsntVendraFile"), {filename}));
}

void WrongToolForFile(const std::string& filename, TToolNumber tool) {
  std::string name = Tool_Name(tool);
  if (name.empty()) name = ResStr("_VXNoTool");
  ShowSuiteMessage(TMessageKind::Warning, ResStr("_VXError"), Format(ResStr("_VXWrongToolForFile"), {filename, name}));
}

}  // namespace vx
