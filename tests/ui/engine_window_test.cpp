// The main window over the real engine: an index built from a few texts by the indexing tool,
// the wizard's three phases, the main-word tree filled from the engine's list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>

#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "support/index_builder.h"
#include "support/main_window.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_wizard.h"
#include "ui/main_word_model.h"
#include "ui/ui_settings.h"

namespace vx {
namespace {

TEST(EngineWindowTest, WizardBuildsAndShowsARealIndex) {
  vxtest::QtApp();
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  const std::string base = vxtest::BuildSeaIndex(dir.path());
  ASSERT_FALSE(base.empty());
  ASSERT_TRUE(std::filesystem::exists(base + ".tokens"));
  vxtest::ListEveryGroupedWord();
  vxtest::TMainWindow e;
  TFormBraidlet& win = *e.win;
  TFormBraidletWizard& wizard = *e.wizard;
  std::vector<std::string>& messages = e.messages;

  e.ScriptWizard({wizard.ElPopupButtonBuild1, wizard.ElPopupButtonBuild2, wizard.ElPopupButtonShow});
  uiset::SetLastUsedFile(kListWordIndex, base + ".tokens");
  win.NNewFile();
  vxtest::PumpUntil([&] { return win.MainWordModel->rowCount() > 0 || !messages.empty(); }, 60000);
  for (const auto& m : messages) ADD_FAILURE() << m;
  EXPECT_EQ(e.wizard_shown, 3);
  EXPECT_TRUE(std::filesystem::exists(base + ".base_pairs"));
  EXPECT_TRUE(std::filesystem::exists(base + ".base_index_bl"));
  ASSERT_GT(win.MainWordModel->rowCount(), 0);
  EXPECT_TRUE(win.ShowingResult());
  EXPECT_EQ(win.LastOutcome, TPhaseOutcome::kShown);
  QStringList words;
  for (int r = 0; r < win.MainWordModel->rowCount(); ++r)
    words << win.MainWordModel->data(win.MainWordModel->index(r, TMainWordModel::kWord), Qt::DisplayRole).toString();
  EXPECT_TRUE(words.contains("old")) << words.join(",").toStdString();
  EXPECT_TRUE(words.contains("sea")) << words.join(",").toStdString();

  const std::filesystem::path out = std::filesystem::path(VX_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  win.resize(900, 600);
  QCoreApplication::processEvents();
  win.grab().save(QString::fromStdString((out / "result_engine.png").string()));
}

// A stop pressed from inside the engine's own yield, so the real phases see it.
TFormBraidlet* g_stop_window = nullptr;
int g_yields = 0;
int g_press_at = -1;
void YieldPressingStop() {
  QCoreApplication::processEvents();
  // Counted once the phase works on its own document, so the press lands inside the phase.
  if (g_stop_window && g_stop_window->PhaseDocument() != g_stop_window->fData.get() && ++g_yields == g_press_at)
    g_stop_window->AdvOfficeStatusBar1->ClickPanel(
        g_stop_window->AdvOfficeStatusBar1->PanelIndexOfFunction(kPanelStop));
}

TEST(EngineWindowTest, StopPanelStopsARealPhaseAndTheNextCommandResetsTheLevel) {
  vxtest::QtApp();
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  const std::string base = vxtest::BuildSeaIndex(dir.path());
  ASSERT_FALSE(base.empty());
  vxtest::ListEveryGroupedWord();
  vxtest::TMainWindow e;  // shown: from now on the stop panel raises the level without asking
  TFormBraidlet& win = *e.win;
  TFormBraidletWizard& wizard = *e.wizard;
  std::vector<std::string>& messages = e.messages;
  const int& wizard_shown = e.wizard_shown;

  uishell::CurrentStoredFile().filename = base + ".tokens";
  wizard.ElFileNameEditIndexFile->setText(QString::fromStdString(base + ".base_pairs"));
  g_stop_window = &win;
  SetYieldInterval(0);  // every yield of the engine runs the hook
  SetYieldHook(&YieldPressingStop);

  for (int phase : {0, 1}) {
    SCOPED_TRACE(phase);
    const int before = wizard_shown;
    g_yields = 0;
    g_press_at = 3;
    win.RunBraidletPhase(phase);
    EXPECT_GE(g_yields, 3) << "the phase ended before the stop was pressed";
    EXPECT_EQ(win.LastOutcome, TPhaseOutcome::kStopped);
    EXPECT_EQ(global_panic_state, 1);
    EXPECT_EQ(wizard_shown, before);  // not reported as done: the wizard does not open again
    EXPECT_FALSE(win.AdvOfficeStatusBar1->StopButtonVisible());
    EXPECT_NE(win.AdvOfficeStatusBar1->PanelText(kPanelLongMessage).indexOf("Stopped"), -1);
    // The stopped step leaves no part of its files for the next step to take as whole; after
    // a stopped second step the pairs of the first are there to group again.
    EXPECT_EQ(std::filesystem::exists(base + ".base_pairs.staged"), phase == 1);
    EXPECT_FALSE(std::filesystem::exists(base + ".base_index_bl"));
    EXPECT_EQ(wizard.ElPopupButtonBuild2->isEnabled(), phase == 1);

    // The next command starts from stop level 0 and finishes.
    g_press_at = -1;
    win.RunBraidletPhase(phase);
    EXPECT_EQ(global_panic_state, 0);
    EXPECT_EQ(win.LastOutcome, TPhaseOutcome::kDone);
    EXPECT_EQ(wizard_shown, before + 1);
  }
  win.RunBraidletPhase(2);
  EXPECT_EQ(win.LastOutcome, TPhaseOutcome::kShown);
  EXPECT_GT(win.MainWordModel->rowCount(), 0);
  for (const auto& m : messages) ADD_FAILURE() << m;

  SetYieldInterval(30);
  g_stop_window = nullptr;
}

// A new phase 0 stages its pairs: "Show" goes on showing the complete set until phase 1 has
// put the new one in its place, and with no complete set yet it asks for phase 1.
TEST(EngineWindowTest, ShowKeepsTheCompleteSetUntilTheNewOneIsWhole) {
  vxtest::QtApp();
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  const std::string base = vxtest::BuildSeaIndex(dir.path());
  ASSERT_FALSE(base.empty());
  const auto set_span = [](int span) {
    TVocabroll_index_settings_rec is = GetVocabrollIndexSettings();
    is.min_freq_at_load = 0;
    is.relation.span = span;
    SetVocabrollIndexSettings(is);
  };
  set_span(5);
  vxtest::TMainWindow e;
  TFormBraidlet& win = *e.win;
  TFormBraidletWizard& wizard = *e.wizard;
  std::vector<std::string>& messages = e.messages;
  uishell::CurrentStoredFile().filename = base + ".tokens";
  wizard.ElFileNameEditIndexFile->setText(QString::fromStdString(base + ".base_pairs"));
  const auto run = [&](int phase) {
    win.RunBraidletPhase(phase);
    return win.LastOutcome;
  };
  const auto shown_words = [&] {
    std::vector<std::string> words;
    for (int r = 0; r < win.MainWordModel->rowCount(); ++r)
      words.push_back(win.MainWordModel->data(win.MainWordModel->index(r, TMainWordModel::kWord), Qt::DisplayRole)
                          .toString()
                          .toStdString());
    return words;
  };

  EXPECT_EQ(run(0), TPhaseOutcome::kDone);
  EXPECT_EQ(run(2), TPhaseOutcome::kIncompleteFiles);
  ASSERT_EQ(messages.size(), 1u);
  messages.clear();
  EXPECT_EQ(run(1), TPhaseOutcome::kDone);
  EXPECT_EQ(run(2), TPhaseOutcome::kShown);
  const std::vector<std::string> span5 = shown_words();
  ASSERT_FALSE(span5.empty());

  set_span(1);
  EXPECT_EQ(run(0), TPhaseOutcome::kDone);
  EXPECT_EQ(run(2), TPhaseOutcome::kShown);
  EXPECT_EQ(shown_words(), span5);
  EXPECT_EQ(run(1), TPhaseOutcome::kDone);
  EXPECT_EQ(run(2), TPhaseOutcome::kShown);
  const std::vector<std::string> span1 = shown_words();
  EXPECT_NE(span1, span5);
  EXPECT_FALSE(std::filesystem::exists(base + ".base_pairs.staged"));

  // A stopped first step stages nothing of its own: the pairs the step before staged and the
  // complete set stay as they were, and the complete set is still shown.
  EXPECT_EQ(run(0), TPhaseOutcome::kDone);
  const auto staged = vxtest::ReadAll(base + ".base_pairs.staged");
  const auto complete = vxtest::ReadAll(base + ".base_pairs");
  win.show();  // the stop panel raises the level without asking
  QCoreApplication::processEvents();
  g_stop_window = &win;
  g_yields = 0;
  g_press_at = 3;
  SetYieldInterval(0);
  SetYieldHook(&YieldPressingStop);
  EXPECT_EQ(run(0), TPhaseOutcome::kStopped);
  SetYieldInterval(30);
  g_stop_window = nullptr;
  EXPECT_EQ(vxtest::ReadAll(base + ".base_pairs.staged"), staged);
  EXPECT_EQ(vxtest::ReadAll(base + ".base_pairs"), complete);
  EXPECT_EQ(run(2), TPhaseOutcome::kShown);
  EXPECT_EQ(shown_words(), span1);
  for (const auto& m : messages) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace vx
