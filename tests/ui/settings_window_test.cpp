// The settings a user chooses in the window's own settings windows (no controller runs) are
// those the braidlets are built and checked with.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <random>

#include "engine/braidlet_base.h"
#include "framework/vx_base_holder.h"
#include "index/vocabroll_indexer.h"
#include "platform/tarnbuf.h"
#include "platform/vx_statistics.h"
#include "support/index_builder.h"
#include "support/main_window.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/ToolPagesU.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_main_detail.h"
#include "ui/braidlet_settings_dialog.h"
#include "ui/braidlet_wizard.h"
#include "ui/detail_tree_model.h"
#include "ui/main_word_model.h"
#include "ui/mutual_info_choicesF.h"
#include "ui/tool_data_module.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Five texts of 80 words drawn from 26, from a fixed seed, each with the phrase "qq rr ss" after
// every 16 words: qq's partners in the phrase are strongly associated with it, the other words
// not.
void WriteTexts(const fs::path& folder) {
  fs::create_directories(folder);
  std::mt19937 rng(1640);
  for (int t = 0; t < 5; ++t) {
    std::string text;
    for (int k = 0; k < 80; ++k) {
      text += std::string(1, char('a' + std::min(rng() % 26, rng() % 26))) + " ";
      if (k % 16 == 15) text += "qq rr ss.\n";
    }
    vxtest::WriteText((folder / ("t" + std::to_string(t) + ".txt")).string(), text + ".\n");
  }
}

std::vector<std::uint8_t> Head(const std::vector<std::uint8_t>& b, std::size_t n) {
  return {b.begin(), b.begin() + std::ptrdiff_t(std::min(n, b.size()))};
}

std::string ScreenshotFolder() {
  const fs::path out = fs::path(VX_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  return out.string();
}

TEST(SettingsWindowTest, ChosenSpanSidesAndChecksAreThoseOfTheResult) {
  vxtest::QtApp();
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  WriteTexts(dir.path() / "texts");
  // Index A with the settings of a fresh store; index B of the same texts with span 3, right
  // side only.
  TVocabroll_index_settings_rec shared = GetVocabrollIndexSettings();
  ASSERT_NE(shared.relation.span, 3);
  ASSERT_NE(shared.relation.both_sides, 0);
  shared.min_freq_at_load = 0;
  SetVocabrollIndexSettings(shared);
  const std::string a = dir.file("a"), b = dir.file("b");
  ASSERT_TRUE(vxtest::IndexTextsWithTool(dir.path() / "texts", a));
  TVocabroll_index_settings_rec narrow = shared;
  narrow.relation.span = 3;
  narrow.relation.both_sides = 0;
  SetVocabrollIndexSettings(narrow);
  ASSERT_TRUE(vxtest::IndexTextsWithTool(dir.path() / "texts", b));
  SetVocabrollIndexSettings(shared);

  vxtest::TMainWindow w;
  TDataModuleVendraxil& dm = *w.dm;
  TFormBraidlet& win = *w.win;
  TFormBraidletWizard& wizard = *w.wizard;
  std::vector<std::string>& messages = w.messages;
  win.ResultViews->TryToShow = [](const std::string&) { return true; };

  // Settings > Index: span 3, to the right only.
  int windows = 0;
  win.ExecSettingsWindow = [&](QDialog& d) {
    ++windows;
    auto* choices = qobject_cast<TFormMIChoices*>(&d);
    EXPECT_TRUE(choices);
    if (!choices) return false;
    choices->show();
    choices->AdvSpinEditSpan->setValue(3);
    choices->ElCheckBoxToRightOnly->setChecked(true);
    choices->AdvPageControl1->setCurrentIndex(2);
    choices->grab().save(QString::fromStdString(ScreenshotFolder() + "/settings_index_stand_in.png"));
    choices->ButtonOKClick();
    return choices->result() == QDialog::Accepted;
  };
  win.DispatchMenuCommand(dm.FindByTag(72));
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(GetVocabrollIndexSettings().relation.span, 3);
  EXPECT_EQ(GetVocabrollIndexSettings().relation.both_sides, 0);

  // The three phases on A, through the wizard.
  w.ScriptWizard({wizard.ElPopupButtonBuild1, wizard.ElPopupButtonBuild2, wizard.ElPopupButtonShow});
  uiset::SetLastUsedFile(kListWordIndex, a + ".tokens");
  win.NNewFile();
  vxtest::PumpUntil([&] { return win.MainWordModel->rowCount() > 0 || !messages.empty(); }, 60000);
  for (const auto& m : messages) ADD_FAILURE() << m;
  ASSERT_GT(win.MainWordModel->rowCount(), 0);
  const std::vector<std::string> notes = win.fData->Notes();
  EXPECT_NE(std::find(notes.begin(), notes.end(), "\tSpan: 3"), notes.end());

  // Settings > Specific to this Tool: MI at 1, hide on failure, list all passing words.
  const float mi = 1.0f;
  win.ExecSettingsWindow = [&](QDialog& d) {
    ++windows;
    auto* s = qobject_cast<TFormBraidletSettings*>(&d);
    EXPECT_TRUE(s);
    if (!s) return false;
    s->show();
    s->StatisticChecked[rsMI]->setChecked(true);
    s->StatisticThreshold[rsMI]->setValue(mi);
    s->CheckBoxHideOnFailure->setChecked(true);
    s->CheckBoxListAllPassing->setChecked(true);
    s->grab().save(QString::fromStdString(ScreenshotFolder() + "/settings_tool_stand_in.png"));
    s->ButtonOKClick();
    return s->result() == QDialog::Accepted;
  };
  win.DispatchMenuCommand(dm.FindByTag(66));
  EXPECT_EQ(windows, 2);
  const TBraidletMutualChecks checks = GetBraidletMutualChecks();
  EXPECT_TRUE(GetRelationCheckEntry(&checks, rsMI).enabled);
  EXPECT_EQ(GetRelationCheckEntry(&checks, rsMI).threshold, mi);
  // The window took them as after the controller's settings-changed command.
  T_WholeBraidletHolder& h = *win.fData->Holder();
  EXPECT_EQ(GetRelationCheckEntry(&h.checks, rsMI).threshold, mi);

  // The braidlets of qq, filtered: hidden and linked as the engine's checks say.
  int qq = -1;
  for (int r = 0; r < win.MainWordModel->rowCount(); ++r)
    if (win.fData->MainWord(r).word == "qq") qq = r;
  ASSERT_GE(qq, 0);
  win.ElListBoxSelected->clear();
  win.ResultViews->AddMainRowToBox(qq);
  win.AdvOfficeCheckBoxAsTree->setChecked(false);
  win.ResultViews->BraidletClick();
  win.ResultViews->FilterClick();
  TDetailTreeModel* m = win.ResultViews->DetailModel;
  ASSERT_GT(m->NodeCount(), 2);
  int hidden = 0, linked = 0;
  for (int n = 1; n < m->NodeCount(); ++n) {
    std::string links;
    bool hide = false;
    h.CheckOneRelation(*h.DetailedClusterList->Items(m->ClusterOf(n)), links, hide);
    EXPECT_EQ(m->HiddenNode(n), hide) << n;
    hidden += hide;
    if (!hide) {
      std::string shown = m->CellText(n, 2).toStdString();
      std::replace(shown.begin(), shown.end(), '-', ' ');
      EXPECT_EQ(shown, links) << n;
      linked += !links.empty();
    }
  }
  EXPECT_GT(hidden, 0);
  EXPECT_GT(linked, 0);
  // View > Tag display reaches the shown holder.
  win.DispatchMenuCommand(dm.FindByTag(221));
  EXPECT_EQ(h.TextSettings_TagDisplay(), 2);
  win.resize(900, 600);
  QCoreApplication::processEvents();
  win.grab().save(QString::fromStdString(ScreenshotFolder() + "/settings_filtered_result.png"));

  // The braidlet files of A are those of B, the index built at span 3 to the right, made with
  // its own settings (handed on as a user opening it would).
  {
    TVXBaseHolder holder;
    TIndexHandler opened(&holder, nullptr, b, ifomReadOnly);
    ASSERT_TRUE(opened.LoadedTheFiles());
  }
  EXPECT_EQ(GetVocabrollIndexSettings().relation.span, 3);
  const std::string tool = std::string(VX_BINARY_DIR) + "/tools/vx_braidlet_phases";
  ASSERT_EQ(std::system(("'" + tool + "' '" + b + "' > /dev/null").c_str()), 0);
  EXPECT_EQ(vxtest::ReadAll(a + ".base_pairs"), vxtest::ReadAll(b + ".base_pairs"));
  EXPECT_EQ(vxtest::ReadAll(a + ".base_index_bl"), vxtest::ReadAll(b + ".base_index_bl"));
  const std::vector<std::uint8_t> ia = vxtest::ReadAll(a + ".base_index"), ib = vxtest::ReadAll(b + ".base_index");
  const int pairs = win.fData->Holder()->BasePairsCount();
  ASSERT_GT(pairs, 0);
  EXPECT_EQ(Head(ia, 20 * std::size_t(pairs) + 40), Head(ib, 20 * std::size_t(pairs) + 40));
}

}  // namespace
}  // namespace vx
