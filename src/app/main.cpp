// The program's entry: start-up in its fixed order, the event loop, shut-down.
#include <QApplication>
#include <cstdio>

#include "index/lemmatiser_links.h"
#include "platform/vx_heap.h"
#include "shell/multi_tool_base.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_wizard.h"
#include "ui/tool_data_module.h"
#include "ui/ui_startup.h"

int main(int argc, char** argv) {
  vx::GiveFreedBlocksBack();
  std::string why;
  if (!vx::DisplayAvailable(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  vx::InitialiseUnits();
  vx::InstallLemmatiserLinks();
  vx::StartControllerIfNeeded();
  int rc = 0;
  {
    QApplication app(argc, argv);  // takes Qt's own options out of argv
    vx::SetCommandLine(argc, argv);
    vx::InstallTerminationSignals();
    vx::TProgramForms forms = vx::CreateForms();
    forms.main_window->show();
    rc = app.exec();
    vx::FreeForms(forms);
  }
  vx::FinaliseUnits();
  return rc;
}
