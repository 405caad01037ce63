// Help by context number: the page of a context, the best context for the control under the
// mouse, and opening help in the way the user chose (help file or help pages).
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace vx {

// Help context of each tool's main help page (index = tool number).
int HelpContextOfTool(int tool);
// The help pages' address of a context: the suite's help address + "index.html?contextid=N".
std::string HelpPageURL(int HelpContext);
// The suite's help address: the folder of the help file the shared settings name, else empty.
std::string VendraxilHelpURL();

// Gives a widget a help context (read by GetTheBestHelpContext).
void SetHelpContext(QWidget* w, int HelpContext);
int HelpContextOf(const QWidget* w);
// A suggestion above 1000 stays; else the first context above 1000 found from the widget under
// the mouse outwards, else the last one read, else 1000 when no widget is under the mouse.
int GetTheBestHelpContext(int suggested, QWidget* under_mouse);
int GetTheBestHelpContext(int suggested);

// The suite's help procedure (the help buttons of its message boxes call it).
extern std::function<void()> Global_HelpProc;

// Opens help for a context; True only when a help file was opened.
bool HandleAHelpFileChoice(int HelpContext);
// Where help goes (tests): receives the address that would be opened, or the context when no
// help is installed.
extern std::function<void(const std::string& url, int context)> OnHelpShownForTests;

}  // namespace vx
