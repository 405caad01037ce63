/*
 * Finds the help context for a widget and opens the matching page in the desktop's browser.
 * Contexts are stored on the widgets as Qt properties, and the search climbs from a widget through
 * its parents. Page addresses are built from the folder of the configured help file, so without
 * one there is no page and the user gets a message instead.
 */
#include "ui/ui_help.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <filesystem>

#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_strings.h"

namespace vx {

std::function<void(const std::string&, int)> OnHelpShownForTests;
std::function<void()> Global_HelpProc;

namespace {
constexpr int kHelpContexts[18] = {2700, 1910, 2190, 5810, 2480, 5170, 1000, 1000, 2570,
                                   5410, 4200, 4150, 1000, 5010, 5150, 1000, 1000, 1000};
constexpr const char* kProperty = "vxHelpContext";
}  // namespace

int HelpContextOfTool(int tool) { return tool >= 0 && tool < 18 ? kHelpContexts[tool] : 1000; }

std::string VendraxilHelpURL() {
  const std::string help = GetHelpfilename();
  if (help.empty()) return {};
  std::filesystem::path folder = std::filesystem::path(help).parent_path();
  // The trailing slash lets HelpPageURL append the page name directly.
  return QUrl::fromLocalFile(QString::fromStdString(folder.string() + "/")).toString().toStdString();
}

std::string HelpPageURL(int HelpContext) {
  return VendraxilHelpURL() + "index.html" + Format("?contextid=%d", {HelpContext});
}

void SetHelpContext(QWidget* w, int HelpContext) {
  if (w) w->setProperty(kProperty, HelpContext);
}

int HelpContextOf(const QWidget* w) {
  if (!w) return 0;
  const QVariant v = w->property(kProperty);
  return v.isValid() ? v.toInt() : 0;
}

int GetTheBestHelpContext(int suggested, QWidget* w) {
  if (suggested > 1000) return suggested;
  int result = 1000;
  while (w) {
    // A widget without a context reads as 0, so the result can be 0 if the outermost widget has
    // none.
    result = HelpContextOf(w);
    if (result > 1000 || !w->parentWidget()) break;
    w = w->parentWidget();
  }
  return result;
}

int GetTheBestHelpContext(int suggested) {
  return GetTheBestHelpContext(suggested, QApplication::widgetAt(QCursor::pos()));
}

bool HandleAHelpFileChoice(int HelpContext) {
  const int mode = GetVXHelpAccessMode();
  const std::string base = VendraxilHelpURL();
  if (mode == 0 || mode == 1) {
    // The base is tested first because HelpPageURL would otherwise return a bare
    // "index.html?contextid=N".
    const std::string url = base.empty() ? std::string() : HelpPageURL(HelpContext);
    if (OnHelpShownForTests) {
      OnHelpShownForTests(url, HelpContext);
      return false;
    }
    // True needs both a successful opening and mode 0; mode 1 opens the page but returns false.
    if (!url.empty() && QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) return mode == 0;
    QMessageBox::information(QApplication::activeWindow(), QString::fromStdString(Tool_Name(current_tool_var)),
                             QString::fromStdString(Format(ResStr("_VXNoHelpInstalled"), {HelpContext})));
  }
  return false;
}

}  // namespace vx
