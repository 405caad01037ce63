/*
 * Forwards each framework call to the object returned by Progress(), so that callers need only
 * these plain functions and not the shell's own header.
 */
#include "framework/progress_link.h"

#include "shell/vendra_minimal_progress.h"

namespace vx {

void FwThisPercent(int percent) { Progress().ThisPercent(percent); }
void FwOverallPercent(int percent) { Progress().OverallPercent(percent); }
void FwClearBarsOnly() { Progress().ClearBarsOnly(); }
void FwProgressShortMessage(const std::string& text) { Progress().ProgressShortMessage(text); }
void FwProgressLongMessage(const std::string& text) { Progress().ProgressLongMessage(text); }
bool FwProgressHidden() { return Progress().Hidden; }
void FwProgressHide() { Progress().Hide(); }
bool FwProgressAtTool() { return Progress().AtShellOrTool != sotShell; }
void FwMoveProgressToController(std::pair<int, int> centre) {
  // With sotShell stored here, FwProgressAtTool() answers false after the move.
  Progress().AtShellOrTool = sotShell;
  Progress().ClearAllAndShow(TPoint{centre.first, centre.second}, sotShell);
}

}  // namespace vx
