// The framework's calls on the program's progress reporter, in one place.
#pragma once

#include <string>
#include <utility>

namespace vx {

void FwThisPercent(int percent);
void FwOverallPercent(int percent);
void FwClearBarsOnly();
void FwProgressShortMessage(const std::string& text);
void FwProgressLongMessage(const std::string& text);
bool FwProgressHidden();
void FwProgressHide();
// True while the progress is shown in the tool's own window (not the controller's).
bool FwProgressAtTool();
// Moves the progress display to the controller's window, centred on the given point.
void FwMoveProgressToController(std::pair<int, int> centre);

}  // namespace vx
