/*
 * Runs the main window, its wizard and its data module over a fake document with files in a
 * temporary folder, so that phases are quick and can be made to fail on demand. A test queues
 * wizard presses, issues commands as the menu, the controller or a dropped file would, then
 * compares tree rows, phase outcome, messages and the wizard's open count. Phases started from the
 * wizard arrive through the event loop and are waited for; direct calls such as RunBraidletPhase
 * are checked at once. The stop level, current file, command line and style are globals, so
 * several tests put them back.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <deque>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "fake_document.h"
#include "platform/suite_link.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_strings.h"
#include "shell/multi_tool_base.h"
#include "shell/vendra_minimal.h"
#include "support/main_window.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/TMS_consts.h"
#include "ui/ToolPagesU.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_wizard.h"
#include "ui/customise_menuU.h"
#include "ui/main_word_model.h"
#include "ui/store_messages.h"
#include "ui/tool_data_module.h"
#include "ui/ui_help.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {
namespace {

QApplication* App() { return vxtest::QtApp(); }

// Gives each test a fresh settings home, a folder holding a readable index and an open window
// whose documents come from the fake factory. Closing the window in TearDown must bring the count
// of living documents back to 0, so a document that is kept too long fails the test that kept it.
class WindowTest : public ::testing::Test {
 protected:
  vxtest::ScopedSuiteHome home;
  void SetUp() override {
    // The fake opens the .tokens file beside whatever name it is given and reads its first word:
    // "damaged" would raise an error, any other content opens.
    vxtest::WriteText(tokens(), "ok");
    w.Open(vxtest::FakeFactory(ix));
  }
  void TearDown() override {
    w.Close();
    EXPECT_EQ(ix.alive, 0);
  }
  std::string tokens() const { return dir.file("corpus.tokens"); }
  std::string pairs() const { return dir.file("corpus.base_pairs"); }
  std::string groups() const { return dir.file("corpus.base_index_bl"); }

  void ScriptWizard(std::deque<QPushButton*> presses) { w.ScriptWizard(std::move(presses)); }
  int StopPanel() const { return win->AdvOfficeStatusBar1->PanelIndexOfFunction(kPanelStop); }
  int Rows() const { return win->MainWordModel->rowCount(); }
  QString Cell(int row, int col) const {
    return win->MainWordModel->data(win->MainWordModel->index(row, col), Qt::DisplayRole).toString();
  }
  // Takes the road a user takes: New opens the wizard, and each finished phase opens it again for
  // the next queued press. The assertion ends only this helper when it fails, so a calling test
  // would go on without rows.
  void BuildAll() {
    uiset::SetLastUsedFile(kListWordIndex, tokens());
    ScriptWizard({wizard->ElPopupButtonBuild1, wizard->ElPopupButtonBuild2, wizard->ElPopupButtonShow});
    win->NNewFile();
    ASSERT_TRUE(vxtest::PumpUntil([&] { return Rows() > 0; }));
  }

  vxtest::TempDir dir;
  // Declared before w, so it is still there when the last document counts itself out.
  vxtest::FakeIndex ix;
  // Later puts off the opening until SetUp, when the index file has been written.
  vxtest::TMainWindow w{vxtest::TMainWindow::Later{}};
  // These are references to the pointers in w and not copies, so they follow what Open and Close
  // put there.
  std::unique_ptr<TDataModuleVendraxil>& dm = w.dm;
  std::unique_ptr<TFormBraidlet>& win = w.win;
  std::unique_ptr<TFormBraidletWizard>& wizard = w.wizard;
  std::vector<std::string>& messages = w.messages;
  int& wizard_shown = w.wizard_shown;
  int& terminated = w.terminated;
};

TEST_F(WindowTest, WizardWalksThroughTheThreePhasesAndFillsTheMainTree) {
  EXPECT_FALSE(win->ShowingResult());
  BuildAll();
  EXPECT_EQ(wizard_shown, 3);
  EXPECT_TRUE(win->ShowingResult());
  EXPECT_EQ(win->LastOutcome, TPhaseOutcome::kShown);
  EXPECT_EQ(win->PhasesRun, 3);
  ASSERT_EQ(Rows(), 4);
  // Sorted by group count, largest first; "Freq" is the number of groups.
  EXPECT_EQ(Cell(0, TMainWordModel::kWord), "delta");
  // The fake gives word number i a count of i + 2: delta is number 3 and gets 5, alpha is number 0
  // and comes last with 2.
  EXPECT_EQ(Cell(0, TMainWordModel::kFreq), "5");
  EXPECT_EQ(Cell(3, TMainWordModel::kWord), "alpha");
  EXPECT_EQ(uiset::GetLastMainToolFileName(kToolBraidlet), pairs());
  EXPECT_EQ(win->ElListBoxSelected->count(), 1);  // the hint line
  EXPECT_FALSE(win->AdvOfficeStatusBar1->StopButtonVisible());
  EXPECT_TRUE(messages.empty());
  // The window's menu bar shows what the fitting for the result left visible.
  EXPECT_FALSE(dm->MainMenuItems()[5]->Action->isVisible());  // Windows
  EXPECT_TRUE(dm->FindByTag(8)->Action->isVisible());
  EXPECT_FALSE(dm->FindByTag(184)->Action->isVisible());

  // "Show" alone is enough the next time; New keeps the result until the next one shows.
  const IBraidletDocument* before = win->fData.get();
  // With an empty script the wizard opens and nothing is pressed. The count expected below is 1
  // and not 4, as a new script starts it afresh.
  ScriptWizard({});
  win->NNewFile();
  EXPECT_EQ(wizard_shown, 1);
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(win->fData.get(), before);
  ScriptWizard({wizard->ElPopupButtonShow});
  win->NNewFile();
  // The row count is no sign here, since the old result has 4 rows as well; only the changed
  // document shows that the new one is in.
  ASSERT_TRUE(vxtest::PumpUntil([&] { return win->fData.get() != before; }));
  EXPECT_EQ(Rows(), 4);
}

TEST_F(WindowTest, WizardEnablesTheStepsThatCanRunForTheNamedIndex) {
  // Writes the three buttons as one string. A greyed button gives "-" even when it is the default,
  // so "D" means both enabled and default.
  auto enabled = [&] {
    std::string e;
    for (QPushButton* b : {wizard->ElPopupButtonBuild1, wizard->ElPopupButtonBuild2, wizard->ElPopupButtonShow})
      e += b->isEnabled() ? (b->isDefault() ? "D" : "e") : "-";
    return e;
  };
  QLineEdit* edit = wizard->ElFileNameEditIndexFile;
  // The cases run in order and their files stay: the pairs written for the fourth are still there
  // for the fifth and sixth. The same index is named with either extension or with none.
  struct Case {
    std::function<void()> files;
    const char* name;
    const char* want;  // Build 1, Build 2, Show: D default, e enabled, - greyed
  } cases[] = {
      {[] {}, "", "---"},
      {[] {}, "typed-new-name", "---"},
      {[] {}, "corpus.tokens", "D--"},
      {[&] {
         vxtest::WriteText(pairs(), "3");
         vxtest::WriteText(dir.file("corpus.base_index"), "i");
       },
       "corpus.base_pairs", "eD-"},
      {[&] { vxtest::WriteText(groups(), ""); }, "corpus", "eD-"},  // an empty group index
      {[&] { vxtest::WriteText(groups(), "g"); }, "corpus.tokens", "eeD"},
  };
  for (const auto& c : cases) {
    c.files();
    // The empty name goes in as empty text and is not joined to the test folder, which would make
    // it a path.
    edit->setText(QString::fromStdString(*c.name ? dir.file(c.name) : std::string()));
    EXPECT_EQ(enabled(), c.want) << c.name;
    EXPECT_FALSE(wizard->LabelHint->text().isEmpty()) << c.name;
  }
  // A name that leads to no index keeps the wizard open with its message.
  ScriptWizard({});
  wizard->show();
  edit->setText(QString::fromStdString(dir.file("missing.tokens")));
  // A disabled button ignores click(), so without this the handler would not run. It has to follow
  // setText, because a changed name sets the buttons anew.
  wizard->ElPopupButtonBuild1->setEnabled(true);  // as if pressed before the check
  wizard->ElPopupButtonBuild1->click();
  EXPECT_TRUE(wizard->isVisible());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(wizard->LabelHint->text().indexOf("missing.tokens"), -1);
  wizard->hide();
}

TEST_F(WindowTest, ShowWithoutBraidletFilesRunsStepOneAndSaysSo) {
  // The wizard offers only the first step for this index; a file opened by another road
  // ("Last file", the command line) falls back to it and says so.
  uiset::SetLastUsedFile(kListWordIndex, tokens());
  // Nothing is to be pressed: the phase below has to come from OpenStoredFile and not from the
  // wizard.
  ScriptWizard({});
  // Names a pairs file that does not exist yet; the fake still opens the index, since it looks for
  // corpus.tokens beside it.
  uishell::CurrentStoredFile().filename = pairs();
  win->OpenStoredFile();
  EXPECT_EQ(win->LastOutcome, TPhaseOutcome::kDone);
  EXPECT_EQ(wizard_shown, 1);  // opened again for the next step
  EXPECT_TRUE(std::filesystem::exists(pairs()));
  // Phase 0 has written a pairs file holding 3, which is enough for the second step; the group
  // index is still absent, so Show stays greyed.
  EXPECT_TRUE(wizard->ElPopupButtonBuild2->isEnabled());
  EXPECT_FALSE(wizard->ElPopupButtonShow->isEnabled());
  EXPECT_NE(wizard->LabelHint->text().indexOf("not built yet"), -1) << wizard->LabelHint->text().toStdString();
  EXPECT_FALSE(win->ShowingResult());
}

TEST_F(WindowTest, StopPanelStopsThePhaseAndTheNextCommandResetsTheLevel) {
  // The fake calls this at each of its 20 steps and looks at the stop level right after, so a
  // click at step 4 ends the phase there.
  ix.during = [&](int step) {
    if (step == 4) win->AdvOfficeStatusBar1->ClickPanel(StopPanel());
  };
  EXPECT_TRUE(win->AdvOfficeStatusBar1->StopButtonVisible() == false);
  uishell::CurrentStoredFile().filename = tokens();
  wizard->ElFileNameEditIndexFile->setText(QString::fromStdString(pairs()));
  ScriptWizard({});
  win->RunBraidletPhase(0);
  EXPECT_EQ(win->LastOutcome, TPhaseOutcome::kStopped);
  EXPECT_EQ(global_panic_state, 1);
  // The fake writes its files only after the loop has run through, so a stopped phase 0 leaves
  // none.
  EXPECT_FALSE(std::filesystem::exists(pairs()));
  EXPECT_EQ(wizard_shown, 0);                             // not reported as done
  EXPECT_TRUE(wizard->ElPopupButtonBuild1->isEnabled());  // next phase not enabled
  EXPECT_FALSE(win->AdvOfficeStatusBar1->StopButtonVisible());
  EXPECT_NE(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage).indexOf("Stopped"), -1);

  // Without the hook nothing raises the level again, so this run shows whether the command itself
  // set it back to 0.
  ix.during = nullptr;
  win->RunBraidletPhase(0);
  EXPECT_EQ(global_panic_state, 0);
  EXPECT_EQ(win->LastOutcome, TPhaseOutcome::kDone);
  EXPECT_EQ(wizard_shown, 1);

  // Four clicks leave the level at 3.
  for (int i = 0; i < 4; ++i) win->StatusPanelClick(StopPanel());
  // The level was 0 after the finished phase, so four clicks would give 4 if there were no upper
  // limit.
  EXPECT_EQ(global_panic_state, 3);
}

// Tries the roads by which a command can reach the window from inside a running phase. The hook
// works from within the phase's own yields, just where a user's click or a controller's message
// would come in.
TEST_F(WindowTest, CommandsDuringAPhaseAreRefused) {
  BuildAll();
  const int runs = win->PhasesRun;
  int refused = 0;
  bool done = false;
  ix.during = [&](int step) {
    // Acts once only: a command that got through by mistake would start a loop of its own, reach
    // step 3 and come in here again.
    if (step != 3 || done) return;
    done = true;
    win->PostPhaseRequest(1);           // a second phase request
    QCoreApplication::processEvents();  // ...delivered while the first runs
    win->NNewFile();
    win->Lastfile1Click();
    win->DispatchMenuCommand(dm->FindByTag(26));  // Close
    win->DispatchMenuCommand(dm->FindByTag(3));   // Open
    // The controller hands a file over in two parts: the name goes into the settings first, then
    // the command says to open it.
    uiset::SetMyTempFilename(pairs());
    win->WMControllerCommand(cmd::OpenHandedOverFile);
    win->WMDropFiles({tokens()});
    // Has to be read in here, because the running phase sets its own outcome when it ends. It
    // holds the last refusal only; the count of phases run covers the others.
    if (win->LastOutcome == TPhaseOutcome::kRefusedBusy) ++refused;
    EXPECT_LE(ix.alive, 2);  // the running document and at most the one being checked
  };
  ScriptWizard({});
  uishell::CurrentStoredFile().filename = pairs();
  win->RunBraidletPhase(1);
  EXPECT_EQ(refused, 1);
  // One more than before, for the outer phase; a command let through would have made it two or
  // more.
  EXPECT_EQ(win->PhasesRun, runs + 1);
  EXPECT_EQ(win->LastOutcome, TPhaseOutcome::kDone);
  EXPECT_EQ(wizard_shown, 1);  // only the finished phase opened the wizard again
  // A request that was queued instead of refused would be delivered by this call.
  QCoreApplication::processEvents();
  EXPECT_EQ(win->PhasesRun, runs + 1);  // the refused request did not come back later
}

// A refresh lets events through while the document is in use. A phase that started then would
// replace and free the document under it; the fake's destructor notes this in freed_while_in_use.
TEST_F(WindowTest, APhaseAskedForDuringASettingsRefreshWaitsForIt) {
  BuildAll();
  const int runs = win->PhasesRun;
  const IBraidletDocument* shown = win->fData.get();
  // Five yields inside RefreshSettings give the waiting phase request five chances to come in too
  // early. With the default of 0 the test would prove nothing.
  ix.refresh_yields = 5;
  // The controller's datagrams for phase 2 and, at once, "settings changed".
  win->HandleSuiteMessage(kMsgWizardPhase, 0, 2);
  win->HandleSuiteMessage(kMsgCommand, MakeCommandWord(cmd::SettingsChanged, kToolController), 0);
  // Waits for the window to be idle as well as for the count, so the checks below do not look at a
  // phase that is still at work.
  ASSERT_TRUE(vxtest::PumpUntil([&] { return win->PhasesRun == runs + 1 && !win->Busy(); }));
  EXPECT_FALSE(ix.freed_while_in_use);
  EXPECT_NE(win->fData.get(), shown);  // the phase ran, after the refresh
  EXPECT_EQ(win->LastOutcome, TPhaseOutcome::kShown);
  EXPECT_EQ(Rows(), 4);
}

TEST_F(WindowTest, ClosingDuringAPhaseStopsItAndClosesAfterwards) {
  BuildAll();
  // Closing at step 2 must not destroy the window under the running phase: it raises the stop
  // level, the phase returns, and the window goes away afterwards.
  ix.during = [&](int step) {
    if (step == 2) win->close();
  };
  ScriptWizard({});
  uishell::CurrentStoredFile().filename = pairs();
  win->RunBraidletPhase(1);
  EXPECT_EQ(win->LastOutcome, TPhaseOutcome::kStopped);
  ASSERT_TRUE(vxtest::PumpUntil([&] { return !win->isVisible(); }));
  win.reset();  // destruction with a document in place frees it first
  EXPECT_EQ(ix.alive, 0);
}

TEST_F(WindowTest, LockedMenusStillLetExitThrough) {
  ScriptWizard({});
  // With kListNothing as the kind of the current file the menus are locked: tag 8 opens no wizard,
  // while tag 91 still reaches the terminate count. Setting kListBraidlet unlocks them again.
  uishell::CurrentStoredFile().list_type = kListNothing;
  win->DispatchMenuCommand(dm->FindByTag(8));
  EXPECT_EQ(wizard_shown, 0);
  win->DispatchMenuCommand(dm->FindByTag(91));
  EXPECT_EQ(terminated, 1);
  uishell::CurrentStoredFile().list_type = kListBraidlet;
  win->DispatchMenuCommand(dm->FindByTag(8));
  EXPECT_EQ(wizard_shown, 1);
  win->DispatchTag(161);  // "Last file" with no last file: nothing
  EXPECT_EQ(wizard_shown, 1);
  EXPECT_TRUE(messages.empty());
}

// Shows that a result on display outlives a failure at each stage: the name check, the file check,
// the build of the words and a phase on another index. Each case must give exactly one message and
// leave the tree, the first row and the stop button as they were.
TEST_F(WindowTest, BadInputKeepsThePreviousResult) {
  BuildAll();
  ASSERT_EQ(Rows(), 4);
  ScriptWizard({});
  struct Case {
    const char* what;
    std::function<void()> act;
    TPhaseOutcome outcome;
  };
  // The order matters, as a case starts from the files the one before left and repairs them where
  // it needs to. The first three run no phase, so the outcome is still the kShown of BuildAll.
  const std::vector<Case> cases = {
      {"missing index name",
       [&] {
         wizard->ElFileNameEditIndexFile->setText(QString::fromStdString(dir.file("nothing.tokens")));
         EXPECT_FALSE(wizard->RunWizardPhase(2));
         // Gives a phase request that was posted despite the refusal its chance to run and be
         // noticed.
         QCoreApplication::processEvents();
       },
       TPhaseOutcome::kShown},
      {"empty index name",
       [&] {
         wizard->ElFileNameEditIndexFile->clear();
         EXPECT_FALSE(wizard->RunWizardPhase(0));
       },
       TPhaseOutcome::kShown},
      {"foreign file dropped",
       [&] {
         vxtest::WriteText(dir.file("notes.txt"), "hello");
         // The foreign file comes first and a good one follows; the drop must still end in a
         // single message.
         win->WMDropFiles({dir.file("notes.txt"), tokens()});
       },
       TPhaseOutcome::kShown},
      {"damaged base pairs",
       [&] {
         // The fake reports -1 pairs for this content, which is the case of a faulty header and
         // differs from 0, no pairs.
         vxtest::WriteText(pairs(), "bad");
         uishell::CurrentStoredFile().filename = pairs();
         win->OpenStoredFile();
       },
       TPhaseOutcome::kFaultyPairsHeader},
      {"incomplete braidlet files",
       [&] {
         // Mends the pairs from the case before, so that the missing group index is the only thing
         // wrong.
         vxtest::WriteText(pairs(), "3");
         std::filesystem::remove(groups());
         win->OpenStoredFile();
       },
       TPhaseOutcome::kIncompleteFiles},
      {"error while the main words are built",
       [&] {
         vxtest::WriteText(groups(), "groups");
         // The files pass the check this time and the error comes while the new document is being
         // filled, so the old one may be given up only after that has succeeded.
         ix.throw_in = "BuildMainWords";
         win->OpenStoredFile();
       },
       TPhaseOutcome::kFailed},
      {"error while the files are checked",
       [&] {
         ix.throw_in = "ReadyToShow";
         win->OpenStoredFile();
       },
       TPhaseOutcome::kFailed},
      {"error in phase 0 of another index",
       [&] {
         // Another index is used so that the failing phase 0 does not touch the files of the one
         // on display.
         const std::string other = dir.file("other.tokens");
         vxtest::WriteText(other, "ok");
         uishell::CurrentStoredFile().filename = other;
         wizard->ElFileNameEditIndexFile->setText(QString::fromStdString(other));
         ix.throw_in = "StartBuildingIndexPairs";
         win->RunBraidletPhase(0);
         // Puts the current file back for the next case, which opens it without naming it.
         uishell::CurrentStoredFile().filename = pairs();
       },
       TPhaseOutcome::kFailed},
      {"damaged index",
       [&] {
         // Clears the planned error so that the damage comes from the index file itself: OpenIndex
         // raises "Index Seek problem" when it reads this word.
         ix.throw_in.clear();
         vxtest::WriteText(tokens(), "damaged");
         win->OpenStoredFile();
       },
       TPhaseOutcome::kIndexDamaged},
  };
  for (const auto& c : cases) {
    // Cleared for each case so that the count below is its own. After the loop the messages are
    // those of the last case, whose text is checked there.
    messages.clear();
    c.act();
    EXPECT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(win->LastOutcome, c.outcome) << c.what;
    EXPECT_EQ(Rows(), 4) << c.what;
    EXPECT_TRUE(win->ShowingResult()) << c.what;
    EXPECT_EQ(Cell(0, TMainWordModel::kWord), "delta") << c.what;
    EXPECT_FALSE(win->AdvOfficeStatusBar1->StopButtonVisible()) << c.what;
    EXPECT_EQ(wizard_shown, 0) << c.what;
  }
  EXPECT_NE(messages.back().find("Index Seek problem"), std::string::npos);
}

TEST_F(WindowTest, PhaseZeroWithNoPairSaysSo) {
  // Phase 0 runs to its end and writes a pairs file with 0 in it, so it neither fails nor stops.
  ix.pairs = 0;
  uiset::SetLastUsedFile(kListWordIndex, tokens());
  ScriptWizard({wizard->ElPopupButtonBuild1});
  win->NNewFile();
  ASSERT_TRUE(vxtest::PumpUntil([&] { return win->LastOutcome == TPhaseOutcome::kNoPairs; }));
  // Once for New and once after the phase. The script has a single press, so the second opening is
  // left alone.
  EXPECT_EQ(wizard_shown, 2);  // opened again, saying why there is no next step
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("No pair"), std::string::npos);
  EXPECT_NE(wizard->LabelHint->text().indexOf("No pair"), -1);
  // Asking for phase 1 on those files says the same instead of running phase 0 again.
  messages.clear();
  uishell::CurrentStoredFile().filename = pairs();
  win->RunBraidletPhase(1);
  EXPECT_EQ(win->LastOutcome, TPhaseOutcome::kNoPairs);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WindowTest, CommandLineStyleOpenRunsPhaseTwoOrTellsTheUser) {
  BuildAll();
  ScriptWizard({});
  // Empties the tree first, so the 4 rows further down can only come from the opening that
  // follows.
  win->ClearBraidletDisplay();
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(win->ShowingResult());
  uiset::SetLastMainToolFileName(kToolBraidlet, pairs());
  // The rows are checked without pumping events: opening the last file is done by the time the
  // call returns.
  win->Lastfile1Click();
  EXPECT_EQ(Rows(), 4);
  messages.clear();
  // A handed-over name with no file behind it must give a message and leave the rows just loaded.
  uiset::SetMyTempFilename(dir.file("gone.base_pairs"));
  win->WMControllerCommand(cmd::OpenHandedOverFile);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(Rows(), 4);
}

TEST(ShellTest, LastFileCaptionAndPlacement) {
  // An n right after a backslash becomes a capital, which happens twice in this path; the path
  // with forward slashes stays as it is.
  EXPECT_EQ(uishell::LastFileMenuCaption("C:\\new\\nice.base_pairs"), "C:\\New\\Nice.base_pairs");
  EXPECT_EQ(uishell::LastFileMenuCaption("/home/a/n.tokens"), "/home/a/n.tokens");
  // The size comes to three quarters of the third and fourth arguments: 1600 by 1000 gives 1200 by
  // 750.
  auto p = uishell::ComputeMainWindowPlacement(4, 20, 1600, 1000, 0, 96, 0, 0);
  EXPECT_EQ(p.left, 100);
  EXPECT_EQ(p.top, 60);
  EXPECT_EQ(p.width, 1200);
  EXPECT_EQ(p.height, 750);
  // Three quarters would be 480 by 300 here. The expected 640 by 460 shows a lower limit at work,
  // and the height keeps to it even though it is more than the 400 passed in.
  auto small = uishell::ComputeMainWindowPlacement(4, 20, 640, 400, 0, 96, 0, 0);
  EXPECT_EQ(small.width, 640);
  EXPECT_EQ(small.height, 460);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Pictures of the real windows for a look by eye (written to the build tree).
TEST_F(WindowTest, Screenshots) {
  const std::filesystem::path out = std::filesystem::path(VX_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  win->resize(900, 600);
  // Lets the resize and the layout take effect before the window is drawn into the picture.
  QCoreApplication::processEvents();
  EXPECT_TRUE(win->grab().save(QString::fromStdString((out / "title_panel.png").string())));
  uiset::SetLastUsedFile(kListWordIndex, tokens());
  wizard->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(wizard->grab().save(QString::fromStdString((out / "wizard.png").string())));
  wizard->hide();
  // Has to be set before BuildAll, as the document copies the words when the main list is built.
  ix.words = {"the", "of",   "and", "to",  "in", "that", "is", "was", "he",  "for",
              "it",  "with", "as",  "his", "on", "be",   "at", "by",  "had", "not"};
  BuildAll();
  // The Rows flag widens the one index to the whole third row.
  win->ElXTreeMain->selectionModel()->select(win->MainWordModel->index(2, 1),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QCoreApplication::processEvents();
  EXPECT_TRUE(win->grab().save(QString::fromStdString((out / "result.png").string())));
  // The same result in another of the suite's styles.
  SetCurrentTMSStyle(8);
  // The new style number alone changes nothing on screen; the window takes it over when it handles
  // this command.
  win->WMControllerCommand(cmd::SettingsChanged);
  QCoreApplication::processEvents();
  EXPECT_TRUE(win->grab().save(QString::fromStdString((out / "result_dark_grey_style.png").string())));
  // Returns to style 0 and applies it, so the dark style does not carry over into later tests.
  SetCurrentTMSStyle(0);
  win->WMControllerCommand(cmd::SettingsChanged);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Starts a second main window for each command line, as a new process would. Bad files must give
// one message and no rows, switches alone neither, and a good pairs file its rows without a
// message.
TEST_F(WindowTest, CommandLineFileIsCheckedLikeTheOtherRoutes) {
  BuildAll();
  struct Case {
    std::vector<std::string> params;
    size_t messages;
    bool opens;
  };
  const Case cases[] = {
      {{"vxbraidlet", dir.file("missing.tokens")}, 1, false},
      {{"vxbraidlet", "-C"}, 0, false},                   // only switches: nothing runs
      {{"vxbraidlet", dir.file("notes.txt")}, 1, false},  // not a file of this tool
      {{"vxbraidlet", pairs()}, 0, true},
  };
  vxtest::WriteText(dir.file("notes.txt"), "hello");
  for (const auto& c : cases) {
    SetCommandLine(c.params);
    // Makes the new parameters count; otherwise what was parsed before would still be used.
    ResetCommandLineParsing();
    // A second main window in one process needs an empty list, as if it were the first of its
    // tool.
    ToolWindowList() = TOneToolWindowList();
    // Declared before the window, which is given a reference to it, so it is destroyed after the
    // window.
    TDataModuleVendraxil dm2;
    TFormBraidlet other(dm2, wizard.get(), vxtest::FakeFactory(ix));
    messages.clear();
    other.ShowMessage = win->ShowMessage;
    other.ExecWizard = [] { return false; };
    // Called directly, as the file on the command line is opened in the first idle moment and no
    // event loop waits here.
    other.FirstIdle();
    EXPECT_EQ(messages.size(), c.messages) << c.params[1];
    EXPECT_EQ(other.MainWordModel->rowCount() > 0, c.opens) << c.params[1];
    // kListNothing would leave the menus locked after a refused file.
    EXPECT_NE(uishell::CurrentStoredFile().list_type, kListNothing) << c.params[1];
    // The wizard was lent to the window that goes away at the end of this round, so it is handed
    // back to the fixture's window.
    win->SetWizard(wizard.get());
  }
  // Takes the file off the command line again, so that a window opened later does not try to open
  // it.
  SetCommandLine(std::vector<std::string>{"test_ui"});
  ResetCommandLineParsing();
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// What the settings store reports reaches the user once: a refused database at start-up (kept
// until the window is up) and a failing write (from a worker thread) in a message box, a record
// of the wrong size in the status bar only.
TEST_F(WindowTest, SettingsStoreMessagesReachTheUserOnce) {
  // From here on messages are held back, as at program start, when there is no window yet to show
  // them.
  KeepStoreMessages();
  const std::string shared = dir.file("shared.db");
  vxtest::WriteText(shared, "");
  ::chmod(shared.c_str(), 0666);
  EXPECT_FALSE(SetupTarnbufSharingAt(shared));  // writable by others: refused
  ToolWindowList() = TOneToolWindowList();
  TDataModuleVendraxil dm2;
  TFormBraidlet other(dm2, nullptr, vxtest::FakeFactory(ix));
  other.ShowMessage = win->ShowMessage;
  messages.clear();
  // The first pass delivers the message that was kept; the second pass further down must not bring
  // it again.
  QCoreApplication::processEvents();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("is refused"), std::string::npos) << messages[0];
  QCoreApplication::processEvents();
  EXPECT_EQ(messages.size(), 1u);

  // The refused database cannot take the writes that follow, so a working store is set up first.
  ASSERT_TRUE(SetupTarnbufSharing());  // the suite home's store again
  messages.clear();
  {
    // The limit lasts for this block only. The worker is joined inside it, so its writes meet the
    // full disk, and the limit is gone before the window handles the report.
    vxtest::FileSizeLimit full(1);  // a full disk: files may not grow
    std::thread worker([] {
      // Up to 300 failing writes must still come to a single message box.
      for (int k = 0; k < 300; ++k) TarnbufSetInt("counter", 0, k, k);
    });
    worker.join();
  }
  // The report was made on another thread and reaches the window only when this thread runs its
  // events.
  QCoreApplication::processEvents();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("could not be stored"), std::string::npos) << messages[0];
  EXPECT_NE(other.AdvOfficeStatusBar1->PanelText(kPanelLongMessage).indexOf("could not be stored"), -1);

  // Stores 100 bytes where the settings record has another size; the mismatch is noticed by the
  // read that follows.
  const std::vector<std::uint8_t> wrong(100, 1);
  TarnbufSetBlob("braidlet_settings", 0, 0, wrong.data(), wrong.size());
  (void)GetBraidletSettings();
  QCoreApplication::processEvents();
  // Still the one message of the failing write: the wrong size went to the status bar, which names
  // the 100 bytes.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_NE(other.AdvOfficeStatusBar1->PanelText(kPanelLongMessage).indexOf("100 bytes"), -1);
}

// After the first idle moment (run by SetUp) the last action goes back to 0 whenever the
// event loop waits.
TEST_F(WindowTest, EveryIdleMomentResetsTheLastAction) {
  // Any value other than 0 would do; it stands for a command that was just carried out.
  win->flast_action = 7;
  QEventLoop wait;
  QTimer::singleShot(20, &wait, &QEventLoop::quit);
  // A real loop is needed because processEvents returns when the queue is empty and never waits.
  // The timer ends it after 20 ms.
  wait.exec();
  EXPECT_EQ(win->flast_action, 0);
}

TEST_F(WindowTest, HelpGoesToTheContextOfThePlaceAsked) {
  std::vector<std::pair<std::string, int>> shown;
  // The hook catches the address and context instead of opening a browser. It refers to the local
  // vector, so it has to be cleared before the test ends.
  OnHelpShownForTests = [&](const std::string& url, int ctx) { shown.push_back({url, ctx}); };
  win->DispatchMenuCommand(dm->FindByTag(144));
  win->StatusPanelClick(win->AdvOfficeStatusBar1->PanelIndexOfFunction(kPanelHelp));
  wizard->ElPopupButtonHelp->click();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].second, 2480);  // this tool's main page
  EXPECT_EQ(shown[1].second, 5210);  // the active page of the result
  EXPECT_EQ(shown[2].second, 5200);
  EXPECT_EQ(shown[0].first, "");  // no help installed
  // Only the folder of the stored name counts: help/vx.chm leads to help/index.html, with the
  // context added as contextid.
  TarnbufSetText("help_filename", 0, 0, dir.file("help/vx.chm"));
  win->DispatchMenuCommand(dm->FindByTag(144));
  EXPECT_EQ(shown.back().first, "file://" + dir.file("help/") + "index.html?contextid=2480");
  OnHelpShownForTests = nullptr;

  // The best context: a suggestion above 1000 stays; else the first one found outwards.
  EXPECT_EQ(GetTheBestHelpContext(1001, nullptr), 1001);
  // 1000 is not above the limit, but with no control to search from the suggestion is all there
  // is.
  EXPECT_EQ(GetTheBestHelpContext(1000, nullptr), 1000);
  // The notes field has a context of its own; the tree in the next line has none and takes 5210
  // from an area around it.
  EXPECT_EQ(GetTheBestHelpContext(0, win->ElMemoNotes), 5190);
  EXPECT_EQ(GetTheBestHelpContext(0, win->ElXTreeMain), 5210);  // from the result area
}

}  // namespace
}  // namespace vx

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "ui/TMSStyleableReadIniF.h"
#include "ui/TMS_consts.h"

namespace vx {
namespace {

TEST_F(WindowTest, StylesFollowTheSettingsOnActivationAndOnChange) {
  ASSERT_EQ(TMSStyleNames().size(), 13u);
  EXPECT_EQ(TMSStyleName(6), "Blue and yellow");
  // The names run from 0 to 12, so 13 is the first number past the end and gives an empty name.
  EXPECT_EQ(TMSStyleName(13), "");

  int refreshed = 0;
  // Called on each activation, whether or not the style changed, and with -1 instead of a menu
  // tag.
  auto refresh = [&](int tag) {
    EXPECT_EQ(tag, -1);
    ++refreshed;
  };
  uishell::ActivateMainForm(win.get(), dm.get(), refresh);
  EXPECT_EQ(dm->AdvMenuOfficeStylerTDM.Style(), Global_TMSStyle);
  EXPECT_EQ(dm->AdvAppStylerTDM.Style(), Global_TMSStyle);
  // Counts real updates of the menu style, so the two activations below show that an unchanged
  // style costs none.
  const int changes = dm->AdvMenuOfficeStylerTDM.Changes();
  uishell::ActivateMainForm(win.get(), dm.get(), refresh);
  uishell::ActivateMainForm(win.get(), dm.get(), refresh);
  EXPECT_EQ(dm->AdvMenuOfficeStylerTDM.Changes(), changes);  // unchanged style: no menu update
  EXPECT_EQ(refreshed, 3);

  // The user picks another style; the controller says the settings changed.
  SetCurrentTMSStyle(8);
  // The window is not activated here: the command alone must carry the new style to the menus, the
  // palette and the labels.
  win->WMControllerCommand(cmd::SettingsChanged);
  EXPECT_EQ(Global_TMSStyle, 8);
  EXPECT_EQ(dm->AdvMenuOfficeStylerTDM.Style(), 8);
  EXPECT_EQ(dm->AdvMenuOfficeStylerTDM.Bar(0).colour0, GetABaseTMSGradientBackgroundLightColour(8));
  EXPECT_TRUE(dm->AdvAppStylerTDM.IsRegistered(win.get()));
  EXPECT_EQ(win->palette().color(QPalette::Window), GetABaseTMSBackgroundColour(8));
  EXPECT_NE(win->LabelVersion->styleSheet().indexOf(GetABaseTMSTextColour(8).name()), -1);
  EXPECT_NE(win->menuBar()->styleSheet().indexOf(GetABaseTMSGradientBackgroundDarkColour(8).name()), -1);

  // Once the tool is closing, activations change nothing.
  uishell::MarkToolClosing();
  // Differs from the 8 in use, so an activation that still took effect would show in the styler.
  Global_TMSStyle = 3;
  uishell::ActivateMainForm(win.get(), dm.get(), refresh);
  EXPECT_EQ(dm->AdvMenuOfficeStylerTDM.Style(), 8);
  EXPECT_EQ(refreshed, 3);
  // The closing mark holds for the whole process; left set, it would stop activations in later
  // tests too.
  uishell::ResetClosingForTests();
  Global_TMSStyle = 0;

  // Dialogs with a settings file of their own name it after themselves.
  TTMSStylableReadIniForm dialog;
  dialog.setObjectName("FormMIChoices");
  EXPECT_EQ(dialog.TheIniName(), (std::filesystem::path(GetUserReadWriteFolder()) / "FormMIChoices.ini").string());
  // The main window takes its name from the program, unlike the dialog above, which uses its
  // object name.
  EXPECT_EQ(std::filesystem::path(win->TheIniName()).filename(), "test_ui.ini");
}

// Right-clicks a control that has no menu of its own; the click reaches the window.
void RightClick(QWidget* w) {
  // The event carries the point twice, within the control and on the screen. A control that
  // ignores it passes it to its parent, which is how it gets to the window.
  const QPoint p = w->rect().center();
  QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
  QApplication::sendEvent(w, &e);
}

// Follows the window's pop-up through its states: the last-file menu on the title panel, none
// after the wizard's Show, the context-help menu after a stored file is opened. The context is
// fixed when the pop-up opens and used when its item is triggered.
TEST_F(WindowTest, ContextHelpPopUpNamesThePlaceClicked) {
  EXPECT_EQ(win->PopupMenu, win->PopupMenuLastFile);  // the title state
  RightClick(win->AdvPanelToolname);
  EXPECT_TRUE(win->PopupMenuLastFile->isVisible());
  win->PopupMenuLastFile->hide();

  BuildAll();  // the wizard's Show fills the trees
  EXPECT_EQ(win->PopupMenu, nullptr);
  win->ClearBraidletDisplay();
  EXPECT_EQ(win->PopupMenu, win->PopupMenuLastFile);
  uiset::SetLastMainToolFileName(kToolBraidlet, pairs());
  ScriptWizard({});
  win->Lastfile1Click();  // opening a stored file gives the context-help pop-up
  ASSERT_EQ(Rows(), 4);
  ASSERT_EQ(win->PopupMenu, dm->PopupActionBar1());
  ASSERT_EQ(dm->PopupActionBar1()->actions().size(), 1);
  EXPECT_EQ(dm->WhatsThis1()->text(), "context help");

  std::vector<int> shown;
  OnHelpShownForTests = [&](const std::string&, int ctx) { shown.push_back(ctx); };
  // Any label in the status bar will do, since the context belongs to the bar and is found from
  // the label outwards.
  QLabel* panel = win->AdvOfficeStatusBar1->findChildren<QLabel*>().front();
  RightClick(panel);
  EXPECT_TRUE(dm->PopupActionBar1()->isVisible());
  dm->PopupActionBar1()->hide();
  EXPECT_EQ(dm->WhatsThis1HelpContext, 4380);  // the status bar's context
  dm->WhatsThis1()->trigger();
  // Calls the pop-up's handler directly with the notes field as the place clicked, so no menu has
  // to be opened.
  dm->PopupActionBar1Popup(win->ElMemoNotes);
  dm->WhatsThis1()->trigger();
  // A help request message names its context; the two pop-ups' "Context Help" items theirs.
  win->HandleSuiteMessage(kMsgHelpRequest, 5170, 0);
  win->ContextHelpDetailedClick(true);
  win->ContextHelpDetailedClick(false);
  OnHelpShownForTests = nullptr;
  // In order: the status bar, the notes field, the context named by the message, then the detailed
  // pop-up called with true and with false.
  EXPECT_EQ(shown, (std::vector<int>{4380, 5190, 5170, 5210, 5190}));
}

TEST_F(WindowTest, HintsOverTheStatusBarShowThePanelsText) {
  const QString long_text = "Stopping at the end of the current file (12:00:00): a long message";
  win->AdvOfficeStatusBar1->PutAStatusbarMessage(kPanelLongMessage, long_text);
  // The unusual text and the 40 serve as marks by which the label and the bar are found below, as
  // the panels' widgets have no names here.
  win->AdvOfficeStatusBar1->PutAStatusbarProgressPercent(kPanelThisStep, 40);
  QLabel* label = nullptr;
  for (QLabel* l : win->AdvOfficeStatusBar1->findChildren<QLabel*>())
    if (l->text() == long_text) label = l;
  ASSERT_NE(label, nullptr);
  QProgressBar* bar = nullptr;
  for (QProgressBar* b : win->AdvOfficeStatusBar1->findChildren<QProgressBar*>())
    if (b->value() == 40) bar = b;
  ASSERT_NE(bar, nullptr);

  QString hint = "the control's own hint";
  // True means the hint was replaced by the panel's text; false leaves it to the control, as for
  // the button further down.
  EXPECT_TRUE(win->ApplicationShowHint(label, hint));
  EXPECT_EQ(hint, long_text);
  EXPECT_TRUE(win->ApplicationShowHint(bar, hint));
  EXPECT_EQ(hint, "40%");
  hint = "the button's hint";
  EXPECT_FALSE(win->ApplicationShowHint(win->ElPopupButtonBraidlet, hint));  // passes unchanged
  EXPECT_EQ(hint, "the button's hint");

  // Through the application's hint event.
  QHelpEvent e(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
  // Takes the road of a resting mouse: the application turns the event into a hint, which is then
  // read back from the tooltip on screen.
  QApplication::sendEvent(label, &e);
  EXPECT_EQ(QToolTip::text(), long_text);
  QToolTip::hideText();
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// If showing the window connected the panel's handler again, the single click would count twice
// and the level would be 2.
TEST_F(WindowTest, ShowingTwiceStillHandlesAPanelClickOnce) {
  win->hide();
  win->show();
  QCoreApplication::processEvents();
  win->AdvOfficeStatusBar1->ClickPanel(StopPanel());
  EXPECT_EQ(global_panic_state, 1);
  // The level is a global, and a raised one would end the next phase at its first step.
  global_panic_state = 0;
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST_F(WindowTest, OnlyCheckableCommandsCarryACheckMark) {
  BuildAll();
  // Tag 8 opens the wizard at each trigger; with an empty script it closes again without a press.
  ScriptWizard({});
  // Save As, Settings, the wizard: used twice each, never checked. The view toggles are.
  for (int tag : {2, 24, 28, 8, 60, 61, 62, 63, 64, 65, 69, 71}) {
    QAction* a = dm->FindByTag(tag)->Action;
    ASSERT_NE(a, nullptr) << tag;
    EXPECT_FALSE(a->isCheckable()) << tag;
    // A modal dialog would wait for a user and hold up the test, so for these only isCheckable is
    // looked at.
    if (tag == 2 || tag == 24 || tag == 28) continue;  // their dialogs are modal
    a->trigger();
    a->trigger();
    EXPECT_FALSE(a->isChecked()) << tag;
    // The mark in the settings is checked too, as it is kept apart from the one on the action.
    EXPECT_FALSE(uiset::GetMenuItemChecked(tag)) << tag;
  }
  EXPECT_TRUE(dm->FindByTag(80)->Action->isCheckable());
  EXPECT_TRUE(dm->FindByTag(81)->Action->isCheckable());
}

TEST_F(WindowTest, CommandsOnlyTheControllerCarriesOutSayItIsNotRunning) {
  for (int tag : {60, 61, 62, 63, 64, 65, 69, 71, 145}) {
    TMenuItem* m = dm->FindByTag(tag);
    // Emptied in each round, so that a message left by the command before cannot pass for this
    // one's.
    win->AdvOfficeStatusBar1->PutAStatusbarMessage(kPanelLongMessage, QString());
    win->DispatchMenuCommand(m);
    EXPECT_EQ(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage).toStdString(),
              Format(ResStr("_VXNeedsController"), {StripHotkey(m->Caption)}))
        << tag;
  }
  EXPECT_EQ(messages.size(), 0u);
}

TEST_F(WindowTest, StatusBarAndToolbarFollowTheirViewItems) {
  BuildAll();
  TMenuItem* sb = dm->FindByName("Statusbar1");
  TMenuItem* tb = dm->FindByName("Toolbar2");
  ASSERT_TRUE(sb && tb);
  sb->Checked = false;  // as the menu leaves it after a click
  // Goes past the action, which would have changed the mark itself; that is why the test sets
  // Checked first.
  win->DispatchMenuCommand(sb);
  // isHidden tells whether the bar itself was hidden, whatever the state of the window around it.
  EXPECT_TRUE(win->AdvOfficeStatusBar1->isHidden());
  EXPECT_FALSE(uiset::GetMenuItemChecked(80));  // a setting every tool sees
  sb->Checked = true;
  win->DispatchMenuCommand(sb);
  EXPECT_FALSE(win->AdvOfficeStatusBar1->isHidden());

  tb->Checked = false;
  win->DispatchMenuCommand(tb);
  EXPECT_TRUE(win->AdvToolBarMain->isHidden());
  tb->Checked = true;
  win->DispatchMenuCommand(tb);
  EXPECT_FALSE(win->AdvToolBarMain->isHidden());  // a result shows
  win->ClearBraidletDisplay();
  // The item is still checked here, so the toolbar stays away only because no result shows.
  win->DispatchMenuCommand(tb);
  EXPECT_TRUE(win->AdvToolBarMain->isHidden());  // the title panel has no toolbar
}

}  // namespace
}  // namespace vx
