// The main window's settings windows of its own, for when no controller runs to show the
// suite's.
#include <memory>

#include "shell/vendra_minimal.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_settings_dialog.h"
#include "ui/mutual_info_choicesF.h"

namespace vx {

void TFormBraidlet::ShowIndexSettingsStandIn() {
  if (Busy()) return Refuse("index settings");
  std::unique_ptr<TFormMIChoices> own;  // when the start-up made none
  TFormMIChoices& d = FormMIChoices ? *FormMIChoices : *(own = std::make_unique<TFormMIChoices>(this));
  d.SetToolWhichCalled(kToolBraidlet);
  if (!ExecSettingsWindow || !ExecSettingsWindow(d)) return;
  RefreshFromSettings(cmd::SettingsChanged);
}

void TFormBraidlet::ShowToolSettingsStandIn() {
  if (Busy()) return Refuse("tool settings");
  TFormBraidletSettings d(this);
  if (!ExecSettingsWindow || !ExecSettingsWindow(d)) return;
  RefreshFromSettings(cmd::SettingsChanged);
}

}  // namespace vx
