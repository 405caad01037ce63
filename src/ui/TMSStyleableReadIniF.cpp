/*
 * Styles the dialog while it is constructed and works out the settings path at each call, so the
 * object name must be set before TheIniName is used.
 */
#include "ui/TMSStyleableReadIniF.h"

#include "platform/tarnbuf.h"
#include "ui/TMS_consts.h"

namespace vx {

TTMSStylableReadIniForm::TTMSStylableReadIniForm(QWidget* parent) : QDialog(parent) {
  ApplyTMSStyleToForm(this, Global_TMSStyle);
}

std::string TTMSStylableReadIniForm::TheIniName() const {
  std::string folder = GetUserReadWriteFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + objectName().toStdString() + ".ini";
}

}  // namespace vx
