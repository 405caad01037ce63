// The program's resource texts as Qt strings, and the wait cursor, for the window code: one
// definition for every unit of the window that shows a resource text.
#pragma once

#include <QApplication>
#include <QString>
#include <initializer_list>

#include "platform/vx_strings.h"

namespace vx {

// The resource text `name` (ResStr) as a QString.
inline QString Res(const char* name) { return QString::fromStdString(ResStr(name)); }

// The resource text `name` with its %s/%d places filled from `args` (Format).
inline QString ResF(const char* name, std::initializer_list<FormatArg> args) {
  return QString::fromStdString(Format(ResStr(name), args));
}

// Shows the wait cursor for the lifetime of the object (GUI thread only).
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace vx
