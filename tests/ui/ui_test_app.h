// The one application object of the window tests (made on first use, kept to the end).
#pragma once

#include <QApplication>

namespace vxtest {

inline QApplication* UiTestApp() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

}  // namespace vxtest
