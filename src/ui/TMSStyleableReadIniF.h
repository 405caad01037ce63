// The base of the styled dialogs that keep their own settings file: the file is named after
// the dialog's component name, in the user's read/write folder.
#pragma once

#include <QDialog>
#include <string>

namespace vx {

class TTMSStylableReadIniForm : public QDialog {
 public:
  explicit TTMSStylableReadIniForm(QWidget* parent = nullptr);
  // The user's read/write folder + the form's object name + ".ini".
  virtual std::string TheIniName() const;
};

}  // namespace vx
