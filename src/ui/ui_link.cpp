#include "ui/ui_link.h"

namespace vx::uilink {

std::function<void(std::uint16_t)> OnPostForTests;

namespace {
std::uintptr_t own_window = 0;
}

bool ControllerPresent() { return false; }
bool ControllerMainWindowKnown() { return false; }

bool PostToController(std::uint16_t code) {
  if (OnPostForTests) OnPostForTests(code);
  if (own_window == 0 || !ControllerPresent()) return false;
  return false;
}

void RegisterMainWindow(std::uintptr_t wnd) { own_window = wnd; }
void UnregisterMainWindow() { own_window = 0; }

}  // namespace vx::uilink
