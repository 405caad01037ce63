// The window layer's side of the suite link: commands to the controller and whether one runs.
#pragma once

#include <cstdint>
#include <functional>

namespace vx::uilink {

// True when a suite controller is running and its window is known.
bool ControllerPresent();
// True once the controller's main window is registered in the shared settings.
bool ControllerMainWindowKnown();
// Posts a numbered command to the controller; False (nothing posted) without a controller.
bool PostToController(std::uint16_t code);
// Opens the main window's message socket: the window has an id from here on.
void CreateMainWindowSocket();
// Registers the window with the shared settings.
void RegisterMainWindow();

// Tests record what would be posted.
extern std::function<void(std::uint16_t)> OnPostForTests;

}  // namespace vx::uilink
