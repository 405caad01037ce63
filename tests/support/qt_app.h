// The one QApplication of a window test program, made on first use (any test file may ask).
#pragma once

#include <QApplication>

namespace vxtest {

inline QApplication* QtApp() {
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}

}  // namespace vxtest
