// The small export dialog of all braidlets: the file to write and the minimum braidlet
// frequency. OK with an empty file name asks for a name and stays open.
#pragma once

#include <QDialog>

class QLineEdit;
class QSpinBox;

namespace vx {

class TFormExport : public QDialog {
 public:
  explicit TFormExport(QWidget* parent = nullptr);
  QLineEdit* ElFileNameEdit1 = nullptr;
  QSpinBox* ElSpinEdit1 = nullptr;
};

// The dialog made by the start-up (nullptr before and after; the export then makes its own).
extern TFormExport* FormExport;

}  // namespace vx
