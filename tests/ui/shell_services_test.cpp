// The shell's services for lists, dialogs and the status bar.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"
#include "ui/vx_statusbar.h"

namespace vx {
namespace {

// Binary mode keeps line ends as they were written, so the comparisons below see the exact bytes.
// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The mode is worked out from the stored checks of items 176 and 177: with both checked 176
// decides and gives 0, with 177 alone it is 1, with neither 2.
TEST(ShellServicesTest, TypingModeFollowsTheStoredChecks) {
  vxtest::ScopedSuiteHome home;
  struct Case {
    bool typein, categories;
    int mode;
  };
  for (const Case c : {Case{true, true, 0}, Case{false, true, 1}, Case{false, false, 2}}) {
    uiset::SetMenuItemChecked(176, c.typein);
    uiset::SetMenuItemChecked(177, c.categories);
    EXPECT_EQ(uishell::CurrentTypingMode(), c.mode) << c.typein << c.categories;
  }
}

// The name is passed by reference and updated by a successful save. The question is put only while
// no file of that name exists, and an empty answer cancels, leaving name and disk untouched.
TEST(ShellServicesTest, SaveStringsAsksOnlyForANewFile) {
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  int asked = 0;
  std::string answer;
  // Captures by reference, so assigning to answer later changes the next reply, and asked counts
  // the calls.
  auto ask = [&](const std::string&) {
    ++asked;
    return answer;
  };

  std::string name = dir.file("new.txt");
  EXPECT_FALSE(uishell::SaveStringsAskingName(name, {"a"}, ask));  // cancelled
  EXPECT_EQ(name, dir.file("new.txt"));
  EXPECT_FALSE(std::filesystem::exists(name));

  // The cancelled save created nothing, so this one asks again, which makes asked 2. Afterwards
  // name holds the chosen file.
  answer = dir.file("chosen.txt");
  EXPECT_TRUE(uishell::SaveStringsAskingName(name, {"first", "second"}, ask));
  EXPECT_EQ(name, answer);
  EXPECT_EQ(ReadAll(answer), "first\nsecond\n");
  EXPECT_EQ(asked, 2);

  // The file now exists under name, so asked stays at 2 and the old two lines are overwritten, not
  // appended to.
  EXPECT_TRUE(uishell::SaveStringsAskingName(name, {"replaced"}, ask));  // exists: no question
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ReadAll(answer), "replaced\n");

  // The fresh temporary folder has no such subfolder, so the save must return false although a
  // name was given.
  answer = dir.file("no/such/folder/x.txt");
  std::string other = dir.file("other.txt");
  EXPECT_FALSE(uishell::SaveStringsAskingName(other, {"x"}, ask));  // cannot be written
}

// The cache and the current file record outlive a single call, so both are reset first; otherwise
// the first preparation could be taken for a repeat.
TEST(ShellServicesTest, FileDialogsArePreparedOnlyWhenSomethingChanged) {
  vxtest::ScopedSuiteHome home;
  uishell::DialogCache() = uishell::BaseDataSetType{};
  auto& rec = uishell::CurrentStoredFile();
  rec.Clear();
  EXPECT_TRUE(uishell::PrepareFileDialogs(kListBraidlet, false));
  EXPECT_EQ(rec.list_type, kListBraidlet);
  // A marker value: a second preparation would overwrite it with kListBraidlet, so its survival
  // shows that the call returned early.
  rec.list_type = 7;
  EXPECT_FALSE(uishell::PrepareFileDialogs(kListBraidlet, false));  // the same preparation
  EXPECT_EQ(rec.list_type, 7);
  EXPECT_TRUE(uishell::PrepareFileDialogs(kListBraidlet, true));  // a document now
  EXPECT_EQ(rec.list_type, kListBraidlet);
  // The last opened folder is compared too: the list type and flag equal those of the call before,
  // yet the dialogs are prepared again and the new folder is handed out and cached.
  uiset::SetLastOpenedFolder(current_tool_var, "/data/corpora");
  std::string folder;
  EXPECT_TRUE(uishell::PrepareFileDialogs(kListBraidlet, true, &folder));  // another folder
  EXPECT_EQ(folder, "/data/corpora");
  EXPECT_EQ(uishell::DialogCache().def_folder, "/data/corpora");
  rec.Clear();
}

// SingleColumnHeadings replaces whatever headings were there, here two, by a single one of width
// 100.
TEST(ShellServicesTest, HeadingsEntryCountAndSpinRanges) {
  vxtest::QtApp();
  std::vector<uishell::THeading> h{{"x", 5}, {"y", 6}};
  uishell::SingleColumnHeadings("Word", h);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].caption, "Word");
  EXPECT_EQ(h[0].width, 100);

  TVXStatusBar bar;
  uishell::ShowEntryCount(&bar, 1234);
  EXPECT_EQ(bar.PanelText(kPanelGeneral), "1234 entries");

  QWidget box;
  auto* direct = new QDoubleSpinBox(&box);
  auto* inner = new QWidget(&box);
  auto* nested = new QDoubleSpinBox(inner);
  // Read before the range is set, so the check does not depend on Qt's default maximum. The limits
  // 0.5 and 7.25 are exact in binary, so passing them as float loses nothing.
  const double nested_max = nested->maximum();
  uishell::SetSpinEditsFloatRange(&box, 0.5f, 7.25f);
  EXPECT_DOUBLE_EQ(direct->minimum(), 0.5);
  EXPECT_DOUBLE_EQ(direct->maximum(), 7.25);
  EXPECT_DOUBLE_EQ(nested->maximum(), nested_max);  // only direct children
}

// The View > Tag display items check their item and set the holder's tag display; without a
// holder they do nothing, and 222 checks its item without changing the display.
TEST(ShellServicesTest, TagDisplayItemsSetTheHoldersDisplay) {
  vxtest::ScopedSuiteHome home;
  TVendraxilholder holder(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
  uishell::TSharedCommandContext none, with;
  with.holder = &holder;
  struct Case {
    int tag, display;
  };
  for (const Case c : {Case{219, 0}, Case{220, 1}, Case{221, 2}, Case{223, 3}}) {
    SCOPED_TRACE(c.tag);
    uiset::SetMenuItemChecked(c.tag, false);
    // None of the cases sets 9, so finding it after the call without a holder proves that nothing
    // was written. That call still returns true: the command counts as handled.
    holder.SetTextSettingsTagDisplay(9);
    EXPECT_TRUE(uishell::HandleSharedMenuCommand(nullptr, c.tag, none));
    EXPECT_FALSE(uiset::GetMenuItemChecked(c.tag));
    EXPECT_EQ(holder.TextSettings_TagDisplay(), 9);
    EXPECT_TRUE(uishell::HandleSharedMenuCommand(nullptr, c.tag, with));
    EXPECT_TRUE(uiset::GetMenuItemChecked(c.tag));
    EXPECT_EQ(holder.TextSettings_TagDisplay(), c.display);
  }
  // Item 222 is tested after the loop because the display must keep the 3 left by the last case,
  // 223.
  uiset::SetMenuItemChecked(222, false);
  EXPECT_TRUE(uishell::HandleSharedMenuCommand(nullptr, 222, none));
  EXPECT_FALSE(uiset::GetMenuItemChecked(222));
  EXPECT_TRUE(uishell::HandleSharedMenuCommand(nullptr, 222, with));
  EXPECT_TRUE(uiset::GetMenuItemChecked(222));
  EXPECT_EQ(holder.TextSettings_TagDisplay(), 3);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The threadsafe style runs the test binary anew for the child process instead of continuing from
// a bare fork, which matters once other threads exist.
TEST(ShellServicesDeathTest, CauseACrashCrashesOnRequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uishell::TSharedCommandContext ctx;
  EXPECT_DEATH(uishell::HandleSharedMenuCommand(nullptr, 56, ctx), "");
}

}  // namespace
}  // namespace vx

#include <QLabel>
#include <QMouseEvent>

namespace vx {
namespace {

TEST(StatusBarTest, PanelsReportClicksDoubleClicksAndRightClicksByIndex) {
  vxtest::QtApp();
  TVXStatusBar bar;
  std::vector<std::pair<char, int>> got;
  bar.OnPanelClick = [&](int i) { got.push_back({'c', i}); };
  bar.OnPanelDblClick = [&](int i) { got.push_back({'d', i}); };
  bar.OnPanelRightClick = [&](int i) { got.push_back({'r', i}); };
  // The text marks the panel: its label is then found among the bar's child labels by this
  // message.
  bar.PutAStatusbarMessage(kPanelLongMessage, QString("a message"));
  QLabel* label = nullptr;
  for (QLabel* l : bar.findChildren<QLabel*>())
    if (l->text() == "a message") label = l;
  ASSERT_NE(label, nullptr);
  // sendEvent delivers at once, so the callback has run when it returns, and the event can live on
  // the stack.
  auto send = [&](QEvent::Type t, Qt::MouseButton b) {
    QMouseEvent e(t, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), b, b, Qt::NoModifier);
    QApplication::sendEvent(label, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonPress, Qt::RightButton);
  // The index is looked up, not fixed, so the test does not depend on the order of the panels.
  // Exactly three entries are expected: a right press must not also count as a click.
  const int i = bar.PanelIndexOfFunction(kPanelLongMessage);
  EXPECT_EQ(got, (std::vector<std::pair<char, int>>{{'c', i}, {'d', i}, {'r', i}}));
}

}  // namespace
}  // namespace vx
