// The main window over the real engine for window tests: a small corpus and its word index
// built by the indexing tool, and a window with its data module and wizard whose messages are
// collected and whose wizard is not shown unless a test says how.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "support/test_support.h"
#include "ui/ToolPagesU.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_wizard.h"
#include "ui/tool_data_module.h"
#include "ui/ui_shell.h"
#include "ui_test_app.h"

namespace vxtest {

// A corpus small enough to build in a moment, with words that keep occurring together.
inline void WriteSeaCorpus(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const char* lines[] = {
      "the old man and the sea went out to sea in the old boat",
      "an old man saw the sea and the old boat on the sea shore",
      "the sea was calm and the old man rowed the old boat home",
      "in the morning the old man took the boat to the sea again",
  };
  for (int t = 0; t < 6; ++t) {
    std::string text;
    for (int r = 0; r < 8; ++r) text += std::string(lines[(t + r) % 4]) + ".\n";
    WriteText((folder / ("text" + std::to_string(t) + ".txt")).string(), text);
  }
}

// The index of that corpus, built by the indexing tool in folder; "" when the tool fails.
inline std::string BuildSeaIndex(const std::filesystem::path& folder) {
  WriteSeaCorpus(folder / "texts");
  const std::string base = (folder / "sea").string();
  const std::string tool = std::string(VX_BINARY_DIR) + "/tools/vx_index_texts";
  const std::string cmd = "'" + tool + "' --quiet '" + (folder / "texts").string() + "' '" + base + "'";
  if (std::system(cmd.c_str()) != 0) {
    ADD_FAILURE() << cmd;
    return "";
  }
  return base;
}

struct EngineWindow {
  // Before the window: every word that lies in a group is listed, and the menus are fitted
  // afresh for this window.
  struct Prepared {
    Prepared() {
      UiTestApp();
      vx::TVocabroll_index_settings_rec is = vx::GetVocabrollIndexSettings();
      is.min_freq_at_load = 0;
      vx::SetVocabrollIndexSettings(is);
      vx::ToolWindowList() = vx::TOneToolWindowList();
      vx::uishell::CurrentStoredFile().Clear();
      vx::global_panic_state = 0;
    }
  } prepared;
  vx::TDataModuleVendraxil dm;
  vx::TFormBraidlet win{dm, nullptr, vx::DefaultBraidletDocumentFactory()};
  vx::TFormBraidletWizard wizard;
  std::vector<std::string> messages;

  EngineWindow() {
    win.SetWizard(&wizard);
    win.ShowMessage = [this](const QString& m) { messages.push_back(m.toStdString()); };
    wizard.ShowMessage = win.ShowMessage;
    win.ExecWizard = [] { return false; };
    win.show();
    QCoreApplication::processEvents();
  }
};

}  // namespace vxtest
