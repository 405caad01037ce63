// Messages to the user from code that has no window of its own. The window layer installs
// ShowMessageHook once the GUI exists; until then (and in tests) messages go to stderr.
#pragma once

#include <functional>
#include <string>

#include "platform/vx_defs.h"

namespace vx {

enum class TMessageKind { Information, Warning, Error };

using TShowMessageProc = std::function<void(TMessageKind kind, const std::string& caption, const std::string& text)>;
// Null means: write "caption: text" to stderr.
extern TShowMessageProc ShowMessageHook;

// Shows one message through the hook (or stderr). Never throws.
void ShowSuiteMessage(TMessageKind kind, const std::string& caption, const std::string& text);

// The standard file messages of the suite's tools.
// The file was written by an earlier version of the suite.
void IsntACurrentVendraFile(const std::string& filename);
// The file is not a suite file (or is damaged).
void IsntVendraFile(const std::string& filename);
// The file belongs to another tool.
void WrongToolForFile(const std::string& filename, TToolNumber tool);

}  // namespace vx
