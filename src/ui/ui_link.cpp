/*
 * Thin wrappers through which the window layer reaches the controller and sets up its own message
 * socket.
 */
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
  // The vx:: prefix is needed; without it the function would call itself.
  return vx::PostToController(code);
}

void CreateMainWindowSocket() {
  std::string why;
  // An existing socket is kept, and a failure is only logged.
  if (OwnWindowFd() < 0 && !CreateOwnWindow(&why) && global_keeping_log)
    AddToLogFile("no message socket for the main window: " + why);
}

void RegisterMainWindow() { vx::RegisterMainWindow(); }

}  // namespace vx::uilink
