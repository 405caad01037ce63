// The main window with a suite controller running: the window joins it, and the controller's
// commands reach the window through its socket.
#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_document.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "shell/vendra_minimal.h"
#include "support/main_window.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/ToolPagesU.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_wizard.h"
#include "ui/main_word_model.h"
#include "ui/tool_data_module.h"
#include "ui/ui_link.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {
namespace {

std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

template <class F>
bool PumpUntil(F done) {
  return vxtest::PumpUntil(done, 20000);
}

TEST(ControllerWindowTest, OpenCommandFromTheControllerShowsTheFile) {
  vxtest::QtApp();
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  vxtest::FakeIndex ix;
  vxtest::WriteText(dir.file("c.tokens"), "ok");
  vxtest::WriteText(dir.file("c.base_pairs"), "3");
  vxtest::WriteText(dir.file("c.base_index_bl"), "groups");
  SetMyTempFilename(dir.file("c.base_pairs"));

  const std::string record = dir.file("controller.txt");
  pid_t controller = ::fork();
  if (controller == 0) {
    std::string helper = vxtest::HelperPath("fake_controller");
    ::execl(helper.c_str(), helper.c_str(), record.c_str(), "--reply", "613", (char*)nullptr);
    ::_exit(127);
  }
  ASSERT_TRUE(PumpUntil([&] { return !Lines(record).empty(); })) << "no fake controller";
  ASSERT_TRUE(uilink::ControllerPresent());

  {
    vxtest::TMainWindow w(vxtest::FakeFactory(ix));
    TDataModuleVendraxil& dm = *w.dm;
    TFormBraidlet& win = *w.win;
    const std::vector<std::string>& messages = w.messages;
    // The window announced itself (4601); the controller answered with "open the handed-over
    // file" (613), which ran phase 2 on it.
    EXPECT_TRUE(PumpUntil([&] { return win.MainWordModel->rowCount() == 4; }));
    EXPECT_TRUE(messages.empty());
    bool announced = false;
    for (const auto& l : Lines(record))
      if (l.rfind("msg 1025 ", 0) == 0 && std::stoul(l.substr(9)) % 65536 == cmd::WindowUp) announced = true;
    EXPECT_TRUE(announced);
    // With a controller, Settings > Index and Settings > Specific to this Tool ask it for its
    // settings windows; the window shows none of its own.
    int own_windows = 0;
    win.ExecSettingsWindow = [&](QDialog&) { return ++own_windows, false; };
    win.DispatchMenuCommand(dm.FindByTag(72));
    win.DispatchMenuCommand(dm.FindByTag(66));
    const auto posted = [&](unsigned code) {
      for (const auto& l : Lines(record))
        if (l.rfind("msg 1025 ", 0) == 0 && std::stoul(l.substr(9)) % 65536 == code) return true;
      return false;
    };
    EXPECT_TRUE(PumpUntil([&] { return posted(72) && posted(66); }));
    EXPECT_EQ(own_windows, 0);
  }
  ::kill(controller, SIGTERM);
  int status = 0;
  ::waitpid(controller, &status, 0);
  FinaliseVendraMinimal();
  EXPECT_EQ(ix.alive, 0);
}

}  // namespace
}  // namespace vx
