/*
 * Checks the table of texts, the dialogs that go through replaceable hooks, the log and the text
 * formatter. The hooks, the run and log flags and the log file name are global, so the tests that
 * change them set them back at the end. The hooks capture local vectors by reference, which makes
 * that reset necessary: a hook left in place would write to a vector that no longer exists.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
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
  // An unknown name comes back as itself, so a missing text shows up as its name.
  EXPECT_EQ(ResStr("_VXNoSuchNameAnywhere"), "_VXNoSuchNameAnywhere");
}

TEST(SuiteDialogs, GoThroughTheHooksAndAnswerSafelyWithoutThem) {
  std::vector<std::string> shown;
  std::vector<TQuestionButtons> asked;
  ShowMessageHook = [&](TMessageKind, const std::string&, const std::string& t) { shown.push_back(t); };
  FailedToSave("/x/out.txt");
  WrongToolForFile("/x/a.stats", 0);
  // With an ending that no tool claims, the message carries the _VXNoTool text.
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

  // Records which buttons were offered and agrees to everything, so the same questions that were
  // refused above now give yes.
  AskQuestionHook = [&](TMessageKind, const std::string&, const std::string&, TQuestionButtons b, int) {
    asked.push_back(b);
    return mrYes;
  };
  EXPECT_TRUE(OKtoReplaceWithNewVersion("/x/a.zip"));
  EXPECT_EQ(StartNewToolInstance(), mrYes);
  EXPECT_EQ(asked, (std::vector<TQuestionButtons>{TQuestionButtons::YesNo, TQuestionButtons::YesNoCancel}));
  // While this flag is set the warning does not reach the hook, so the count stays at 2; with the
  // flag off the same call makes it 3.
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
  // The log goes to a file in the temporary folder; logging is switched off and the name cleared
  // below, before the folder object goes away.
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

// Every "_VX..." name that the program's sources use has a text in the table.
TEST(ResourceStrings, EveryNameTheSourcesUseIsInTheTable) {
  namespace fs = std::filesystem;
  // The sources are found as the src folder beside the tests folder.
  fs::path src = fs::path(VX_TEST_SOURCE_DIR).parent_path() / "src";
  ASSERT_TRUE(fs::is_directory(src));
  int names = 0;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    auto bytes = vxtest::ReadAll(e.path().string());
    std::string text(bytes.begin(), bytes.end());
    // Each hit is an opening quote followed by _VX. The search resumes one character on, also
    // after a hit that is skipped.
    for (std::size_t p = text.find("\"_VX"); p != std::string::npos; p = text.find("\"_VX", p + 1)) {
      std::size_t q = p + 1;
      while (q < text.size() && (std::isalnum(static_cast<unsigned char>(text[q])) || text[q] == '_')) ++q;
      // A literal that goes on with a blank or a colon after the name is no plain name.
      if (q >= text.size() || text[q] != '"') continue;  // not a whole literal
      // For "_VXNoTool" with p at 0, the closing quote is at 10, so 10 - 0 - 1 gives the 9
      // characters between the quotes.
      std::string name = text.substr(p + 1, q - p - 1);
      ++names;
      EXPECT_TRUE(HasResStr(name)) << name << " used in " << e.path().filename();
    }
  }
  // Without this a scan that found no names would pass.
  EXPECT_GT(names, 10);
}

TEST(Format, PlaceholdersWidthsAndPrecisions) {
  // The precision means something else for each kind: least digits for d and x, with the minus
  // sign outside them (-3 gives -03), decimals for f and n, and most characters for s. Without
  // one, f and n show two decimals. The n kind also groups thousands, so 999 gets no comma and
  // 1234567 gets two. Whole numbers are not cut to 32 bits: 3 times 2147483648 stays 6442450944.
  struct Case {
    std::string got, want;
  } cases[] = {
      {Format("%s: %s", {"loading", "types"}), "loading: types"},
      {Format("%.2d:%.2d", {5, 7}), "05:07"},
      {Format("%.2d", {-3}), "-03"},
      {Format("%d", {2147483648LL * 3}), "6442450944"},
      {Format("%u", {4294967295u}), "4294967295"},
      {Format("%x", {255}), "FF"},
      {Format("%.4x", {255}), "00FF"},
      {Format("%.0n parts cut", {1234567.0}), "1,234,567 parts cut"},
      {Format("%n", {-1234.5}), "-1,234.50"},
      {Format("%.0n", {999.0}), "999"},
      {Format("%f", {2.0 / 3}), "0.67"},
      {Format("%.3f", {2.0 / 3}), "0.667"},
      {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
      {Format("%.3s", {"abcdef"}), "abc"},
      {Format("%s", {0.1}), "0.1"},
      {Format("100%% of %d", {3}), "100% of 3"},
      {Format("%d and %s", {1}), "1 and "},  // a missing argument leaves the placeholder out
      {Format("%d", {"text"}), "text"},      // the wrong kind is shown as it is
      {Format("%q stays", {1}), "%q stays"},
      {Format("ends with %", {}), "ends with %"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}
