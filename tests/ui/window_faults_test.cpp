// The window over damaged braidlet files of a real index: every fault ends in one clear message
// naming the file, and the result shown stays as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>

#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_messages.h"
#include "support/index_builder.h"
#include "support/main_window.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_main_detail.h"
#include "ui/braidlet_wizard.h"
#include "ui/main_word_model.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// The small corpus's index with its braidlet files.
std::string BuildIndex(const fs::path& folder) {
  const std::string base = vxtest::BuildSeaIndex(folder);
  const std::string phases = "'" + std::string(VX_BINARY_DIR) + "/tools/vx_braidlet_phases' '" + base + "' > /dev/null";
  EXPECT_EQ(std::system(phases.c_str()), 0) << phases;
  return base;
}

void Resize(const std::string& name, double part) {
  fs::resize_file(name, std::uintmax_t(double(fs::file_size(name)) * part));
}

TEST(WindowFaults, DamagedBraidletFilesEndInAMessageAndKeepTheResultShown) {
  vxtest::QtApp();
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  const std::string good = BuildIndex(dir.path() / "good");
  vxtest::ListEveryGroupedWord();
  vxtest::TMainWindow e;
  TFormBraidlet& win = *e.win;
  TFormBraidletWizard& wizard = *e.wizard;
  std::vector<std::string>& messages = e.messages;
  uishell::CurrentStoredFile().filename = good + ".base_pairs";
  win.OpenStoredFile();
  ASSERT_EQ(win.LastOutcome, TPhaseOutcome::kShown);
  const int rows = win.MainWordModel->rowCount();
  ASSERT_GT(rows, 0);
  const IBraidletDocument* shown = win.fData.get();

  struct Case {
    const char* what;
    int phase;
    std::function<void(const std::string& base)> damage;
  };
  const Case cases[] = {
      {"pair index cut", 2, [](const std::string& b) { Resize(b + ".base_index", 0.5); }},
      {"pair index empty", 2, [](const std::string& b) { Resize(b + ".base_index", 0); }},
      {"base pairs cut", 2, [](const std::string& b) { Resize(b + ".base_pairs", 0.6); }},
      {"base pairs a folder", 0,
       [](const std::string& b) {
         fs::remove(b + ".base_pairs");
         fs::create_directory(b + ".base_pairs");
       }},
  };
  int n = 0;
  // A copy of the good index, in a folder of its own.
  auto copy = [&](fs::path& folder) {
    folder = dir.path() / ("bad" + std::to_string(n++));
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(fs::path(good).parent_path()))
      if (e.is_regular_file()) fs::copy_file(e.path(), folder / e.path().filename());
    return (folder / "sea").string();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path folder;
    const std::string bad = copy(folder);
    c.damage(bad);
    messages.clear();
    uishell::CurrentStoredFile().filename = bad + ".base_pairs";
    wizard.ElFileNameEditIndexFile->setText(QString::fromStdString(bad + ".base_pairs"));
    win.RunBraidletPhase(c.phase);
    if (c.phase == 0 && win.LastOutcome == TPhaseOutcome::kDone) win.RunBraidletPhase(1);
    EXPECT_NE(win.LastOutcome, TPhaseOutcome::kShown);
    EXPECT_NE(win.LastOutcome, TPhaseOutcome::kDone);
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_NE(messages[0].find(folder.string()), std::string::npos) << messages[0];
    EXPECT_EQ(win.fData.get(), shown);
    EXPECT_EQ(win.MainWordModel->rowCount(), rows);
    EXPECT_TRUE(win.ShowingResult());
  }
  // A file that is not a word index: one message, naming the file opened.
  vxtest::WriteText(dir.file("fake.tokens"), "this is no index, only some words in a file");
  messages.clear();
  std::vector<std::string> said;
  ShowMessageHook = [&](TMessageKind, const std::string&, const std::string& t) { said.push_back(t); };
  uishell::CurrentStoredFile().filename = dir.file("fake.tokens");
  wizard.ElFileNameEditIndexFile->setText(QString::fromStdString(dir.file("fake.tokens")));
  win.RunBraidletPhase(2);
  ShowMessageHook = nullptr;
  EXPECT_EQ(win.LastOutcome, TPhaseOutcome::kIndexNotOpened);
  EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(dir.file("fake.tokens")), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find(".base_pairs"), std::string::npos) << messages[0];
  EXPECT_EQ(win.fData.get(), shown);

  // A group index cut in its node area is shown (its main words are read elsewhere); the
  // braidlets of a word then end in rows or in a message, never in an abort.
  fs::path folder;
  const std::string bad = copy(folder);
  Resize(bad + ".base_index_bl", 0.5);
  messages.clear();
  uishell::CurrentStoredFile().filename = bad + ".base_pairs";
  win.OpenStoredFile();
  if (win.LastOutcome == TPhaseOutcome::kShown) {
    for (int r = 0; r < win.MainWordModel->rowCount(); ++r) {
      win.ResultViews->AddMainRowToBox(r);
      win.ResultViews->BraidletClick();
    }
  }
  EXPECT_LE(messages.size(), std::size_t(win.MainWordModel->rowCount()) + 1);
}

}  // namespace
}  // namespace vx
