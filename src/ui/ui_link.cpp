#include "ui/ui_link.h"

#include "platform/suite_link.h"
#include "platform/tarnbuf.h"
#include "platform/vx_log.h"
#include "shell/vendra_minimal.h"

namespace vx::uilink {

std::function<void(std::uint16_t)> OnPostForTests;

bool ControllerPresent() {
  const TWindowId shell = GetShellWnd();
  return shell != 0 && WindowProcessAlive(shell);
}

bool ControllerMainWindowKnown() { return GetActiveMainToolWindow(kToolController) != 0; }

bool PostToController(std::uint16_t code) {
  if (OnPostForTests) OnPostForTests(code);
  return vx::PostToController(code);
}

void RegisterMainWindow() {
  std::string why;
  if (global_own_HWnd == 0 && !CreateOwnWindow(&why) && global_keeping_log)
    AddToLogFile("no message socket for the main window: " + why);
  vx::RegisterMainWindow();
}

}  // namespace vx::uilink
