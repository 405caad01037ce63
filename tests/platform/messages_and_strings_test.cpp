#include <gtest/gtest.h>

#include <map>

#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"

using namespace vx;

TEST(ResourceStrings, EachNameHasOneText) {
  std::map<std::string, std::string> seen;
  for (auto [n, text] : ResStrEntries()) {
    std::string name(n);
    EXPECT_EQ(name.rfind("_VX", 0), 0u) << name;
    EXPECT_TRUE(HasResStr(name));
    // ResStr answers the first entry; a repeated name must not carry another text.
    auto [it, fresh] = seen.emplace(name, std::string(text));
    if (!fresh) {
      EXPECT_EQ(it->second, text) << name;
    }
  }
  EXPECT_EQ(ResStr("_VXNoSuchNameAnywhere"), "_VXNoSuchNameAnywhere");
}

TEST(SuiteDialogs, GoThroughTheHooksAndAnswerSafelyWithoutThem) {
  std::vector<std::string> shown;
  std::vector<TQuestionButtons> asked;
  ShowMessageHook = [&](TMessageKind, const std::string&, const std::string& t) { shown.push_back(t); };
  FailedToSave("/x/out.txt");
  WrongToolForFile("/x/a.stats", 0);
  WrongToolForFile("/x/a.what", kToolNone);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find("/x/out.txt"), std::string::npos);
  EXPECT_NE(shown[1].find("Word List"), std::string::npos);
  EXPECT_NE(shown[2].find(ResStr("_VXNoTool")), std::string::npos);

  // No one to ask: never the answer that would replace, overwrite or stop anything.
  AskQuestionHook = nullptr;
  EXPECT_FALSE(OKtoReplaceWithNewVersion("/x/a.zip"));
  EXPECT_FALSE(OKToOverwriteWithBackup("/x/a.txt"));
  EXPECT_FALSE(EscapePressedWantToQuit());
  EXPECT_EQ(StartNewToolInstance(), mrCancel);

  AskQuestionHook = [&](TMessageKind, const std::string&, const std::string&, TQuestionButtons b, int) {
    asked.push_back(b);
    return mrYes;
  };
  EXPECT_TRUE(OKtoReplaceWithNewVersion("/x/a.zip"));
  EXPECT_EQ(StartNewToolInstance(), mrYes);
  EXPECT_EQ(asked, (std::vector<TQuestionButtons>{TQuestionButtons::YesNo, TQuestionButtons::YesNoCancel}));
  Global_run_without_error_messages = true;
  WarnAboutAndRecommend("Zipping", "too many", 1780);
  EXPECT_EQ(asked.size(), 2u);
  Global_run_without_error_messages = false;
  WarnAboutAndRecommend("Zipping", "too many", 1780);
  EXPECT_EQ(asked.size(), 3u);

  // A hook that throws is not allowed to take the program down.
  ShowMessageHook = [](TMessageKind, const std::string&, const std::string&) { throw std::runtime_error("gui gone"); };
  EXPECT_NO_THROW(SavedOK("/x/a.txt"));
  ShowMessageHook = nullptr;
  AskQuestionHook = nullptr;
}

TEST(SuiteDialogs, YikesIsLoggedAndShown) {
  vxtest::TempDir dir;
  std::string log = dir.file("log.txt");
  SetLogFilename(log);
  global_keeping_log = true;
  std::vector<std::string> shown;
  ShowMessageHook = [&](TMessageKind k, const std::string&, const std::string& t) {
    EXPECT_EQ(k, TMessageKind::Error);
    shown.push_back(t);
  };
  Yikes("RedoMenuItemsCheckStates");
  ShowMessageHook = nullptr;
  global_keeping_log = false;
  SetLogFilename("");
  ASSERT_EQ(shown.size(), 1u);
  auto b = vxtest::ReadAll(log);
  EXPECT_NE(std::string(b.begin(), b.end()).find("RedoMenuItemsCheckStates"), std::string::npos);
  EXPECT_EQ(YesorNo(true), "Yes");
  EXPECT_EQ(YesorNo(false), "No");
}
