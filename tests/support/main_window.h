// The main window of a window test, with its data module and wizard (window test programs only).
//
// Made after the program-wide state that an earlier window leaves is reset (the menus to fit,
// the stored file, the stop level, the closing flag). The window's and the wizard's messages are
// collected, closing the program is only counted, and the modal wizard is replaced by a script:
// each time the window runs the wizard, the next scripted button is pressed (none left: the
// wizard is cancelled). The window is shown and has had its first idle moment when the
// constructor returns.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "support/qt_app.h"
#include "ui/ToolPagesU.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_wizard.h"
#include "ui/main_word_model.h"
#include "ui/tool_data_module.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vxtest {

// Lets events through until done() holds; the limit (milliseconds) only keeps a broken run from
// hanging. Answers done().
template <class F>
bool PumpUntil(F done, int limit_ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Every word that lies in a group is a main word (the shared minimum of groups 0), as the window
// tests over small real indexes want.
inline void ListEveryGroupedWord() {
  vx::TVocabroll_index_settings_rec is = vx::GetVocabrollIndexSettings();
  is.min_freq_at_load = 0;
  vx::SetVocabrollIndexSettings(is);
}

class TMainWindow {
 public:
  // A window over documents made by factory (the engine's by default).
  explicit TMainWindow(vx::TBraidletDocumentFactory factory = vx::DefaultBraidletDocumentFactory()) {
    Open(std::move(factory));
  }
  // No window yet (a test fixture's member): Open makes it.
  struct Later {};
  explicit TMainWindow(Later) {}
  ~TMainWindow() { Close(); }
  TMainWindow(const TMainWindow&) = delete;
  TMainWindow& operator=(const TMainWindow&) = delete;

  void Open(vx::TBraidletDocumentFactory factory) {
    QtApp();
    vx::uishell::ResetClosingForTests();
    vx::uishell::CurrentStoredFile().Clear();
    vx::global_panic_state = 0;
    vx::ToolWindowList() = vx::TOneToolWindowList();  // each window fits its own menus
    dm = std::make_unique<vx::TDataModuleVendraxil>();
    win = std::make_unique<vx::TFormBraidlet>(*dm, nullptr, std::move(factory));
    wizard = std::make_unique<vx::TFormBraidletWizard>();
    win->SetWizard(wizard.get());
    win->ShowMessage = [this](const QString& m) { messages.push_back(m.toStdString()); };
    wizard->ShowMessage = win->ShowMessage;
    win->TerminateApplication = [this] { ++terminated; };
    ScriptWizard({});
    win->show();
    PumpUntil([&] { return win->isVisible(); });
    QCoreApplication::processEvents();  // the first idle moment
  }
  // As the program frees its forms: the wizard, the window, then the data module.
  void Close() {
    if (win) win->SetWizard(nullptr);
    wizard.reset();
    win.reset();
    dm.reset();
    vx::global_panic_state = 0;
  }

  // The buttons the wizard's next showings press, in order; wizard_shown counts the showings
  // from here. A scripted button that is not enabled fails the test (and is not pressed).
  void ScriptWizard(std::deque<QPushButton*> presses) {
    script_ = std::move(presses);
    wizard_shown = 0;
    win->ExecWizard = [this] {
      ++wizard_shown;
      if (script_.empty()) return false;
      QPushButton* b = script_.front();
      script_.pop_front();
      wizard->show();  // the wizard reads the last index when it shows
      EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
      if (b->isEnabled()) b->click();
      wizard->hide();
      return wizard->result() == QDialog::Accepted;
    };
  }
  // The wizard's three steps on the index whose .tokens file is named: phase 0, phase 1 and
  // show, through File > New; true once main words are shown (within limit_ms).
  bool BuildAndShow(const std::string& tokens, int limit_ms = 600000) {
    vx::uiset::SetLastUsedFile(vx::kListWordIndex, tokens);
    ScriptWizard({wizard->ElPopupButtonBuild1, wizard->ElPopupButtonBuild2, wizard->ElPopupButtonShow});
    win->NNewFile();
    return PumpUntil([&] { return win->MainWordModel->rowCount() > 0; }, limit_ms);
  }

  std::unique_ptr<vx::TDataModuleVendraxil> dm;
  std::unique_ptr<vx::TFormBraidlet> win;
  std::unique_ptr<vx::TFormBraidletWizard> wizard;
  std::vector<std::string> messages;
  int wizard_shown = 0;
  int terminated = 0;

 private:
  std::deque<QPushButton*> script_;
};

}  // namespace vxtest
