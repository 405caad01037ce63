/*
 * Checks how stop lists are loaded and cleared, and how the pages of a tool window report progress
 * and let go of their lists. A list number leads through the settings to a file name, then to the
 * loaded words and a loaded flag. For progress, the line total has to be set before a line number
 * can be turned into a percentage.
 */
#include <gtest/gtest.h>

#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/ToolPagesU.h"

namespace vx {
namespace {

TEST(WordListsTest, LoadsTheListTheSettingsNameAndReportsIt) {
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  current_tool_var = kToolBraidlet;
  global_panic_state = 0;
  // Mixed line ends, an empty line and blanks around "and" must all vanish from the loaded words.
  vxtest::WriteText(dir.file("stop.txt"), "the\r\nof\n\n  and \n");
  SetLemmaMatchStopFilename(kToolBraidlet, 2, dir.file("stop.txt"));
  SetLemmaMatchStopFilename(kToolBraidlet, 1, dir.file("missing.txt"));

  EXPECT_TRUE(LoadLemmaMatchStopList(2));
  EXPECT_TRUE(Global_stopLemmaMatchLoaded[2]);
  EXPECT_EQ(LoadedWordList(2), (std::vector<std::string>{"the", "of", "and"}));
  EXPECT_FALSE(LoadLemmaMatchStopList(1));  // the file is missing
  EXPECT_FALSE(Global_stopLemmaMatchLoaded[1]);
  EXPECT_FALSE(LoadLemmaMatchStopList(0));  // no file named
  ClearLemmaMatchStopList(2);
  EXPECT_FALSE(Global_stopLemmaMatchLoaded[2]);
  EXPECT_TRUE(LoadedWordList(2).empty());

  // The controller's load and clear commands reach the same routines through the hooks.
  ControllerCommandHooks.load_word_list = [](int n) { LoadLemmaMatchStopList(n); };
  TDecodedMessage d;
  HandleControllerCommand({kMsgCommand, MakeCommandWord(238, kToolController), 0}, d);
  EXPECT_TRUE(Global_stopLemmaMatchLoaded[2]);
  // The hooks are shared by the program, so they are emptied again.
  ControllerCommandHooks = {};
  ClearLemmaMatchStopList(2);
}

TEST(WordListsTest, LoadProgressNeverDividesByLessThanOne) {
  TOneToolWindowList pages;
  Progress().ClearAllAndShow(TPoint{}, sotTool);
  // A total of 0 is stored as 1, which keeps the division possible.
  pages.SetNLines(0, "x");
  EXPECT_EQ(pages.DLLN_Lines, 1);
  pages.SetNLines(200, "x");
  pages.ShowDLLProgress(50);
  EXPECT_EQ(Progress().Params().this_percent, 25);
  EXPECT_EQ(pages.ListTypeOfHolder(-1), 25);
  EXPECT_EQ(pages.PageIndexOfHolder(0), -2);
}

TEST(WordListsTest, ClearBaseListLeavesPageZeroAndIgnoresOtherNumbers) {
  TOneToolWindowList pages;
  int lists[3];
  for (int& l : lists) {
    TOneToolWindowDataRec r;
    r.VXList = &l;
    pages.Add(r);
  }
  // Page 0 is protected, and -1 and 3 lie outside the pages 0 to 2.
  for (int n : {-1, 0, 3}) pages.ClearBaseList(n);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pages.VXListOfHolder(i), &lists[i]);
  pages.ClearBaseList(2);
  EXPECT_EQ(pages.VXListOfHolder(2), nullptr);
  EXPECT_EQ(pages.VXListOfHolder(1), &lists[1]);
  EXPECT_EQ(pages.VXListOfHolder(3), nullptr);
}

}  // namespace
}  // namespace vx
