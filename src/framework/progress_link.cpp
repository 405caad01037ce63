#include "framework/progress_link.h"

namespace vx {

void FwThisPercent(int) {}
void FwProgressShortMessage(const std::string&) {}
void FwProgressLongMessage(const std::string&) {}
bool FwProgressHidden() { return true; }
bool FwProgressAtTool() { return false; }
void FwMoveProgressToController(std::pair<int, int>) {}

}  // namespace vx
