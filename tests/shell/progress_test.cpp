// The progress reporter: record layout, percentages, status-bar drawing, hiding and errors.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/tarnbuf.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"
#include "support/test_support.h"

using namespace vx;

namespace {

// Stands in for the real status bar and writes each call down as a line of text, so the tests can
// compare what is drawn and in which order. Its eleven panels cover the numbers 1, 2, 3 and 10
// that the tests expect.
struct FakeStatusBar : IProgressStatusBar {
  int panels = 11;
  std::vector<std::string> calls;
  int PanelCount() const override { return panels; }
  void PutAStatusbarMessage(int f, const std::string& text) override {
    calls.push_back("text " + std::to_string(f) + " '" + text + "'");
  }
  void PutAStatusbarProgressPercent(int f, int percent) override {
    calls.push_back("bar " + std::to_string(f) + " " + std::to_string(percent));
  }
  void SetPanelStyle(int f, int style) override {
    calls.push_back("style " + std::to_string(f) + " " + std::to_string(style));
  }
};

// Kept outside the fixture because the hook is a plain function without access to it; SetUp zeroes
// it before each test.
int g_yields = 0;
void CountYield() { ++g_yields; }

class ProgressReporter : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VX_SUITE_HOME", home.path().c_str(), 1);
    // A failure here is fatal: the test body is then skipped, though TearDown still runs.
    ASSERT_TRUE(SetupTarnbufSharing());
    current_tool_var = kToolBraidlet;
    // Keeps each box as "caption: text (style)" instead of opening a dialog that would wait for a
    // user.
    p.hooks.message_box = [this](const std::string& text, const std::string& caption, int style) {
      boxes.push_back(caption + ": " + text + " (" + std::to_string(style) + ")");
    };
    // Only counts, so that FatalError returns and the test can go on to check the result.
    p.hooks.halt = [this] { ++halts; };
    p.SetProgressStatusBar(&bar);
    g_yields = 0;
    SetYieldInterval(0);
    SetYieldHook(&CountYield);
  }
  void TearDown() override {
    // The hook and the interval are program-wide and would otherwise carry over into later tests.
    SetYieldHook(nullptr);
    SetYieldInterval(30);
    CloseTarnbufSharing();
    ::unsetenv("VX_SUITE_HOME");
  }
  // The layout tests look at raw bytes rather than named fields, so a field that moves or changes
  // size is noticed.
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(&p.Params()); }
  std::int32_t I32At(std::size_t off) const {
    std::int32_t v;
    std::memcpy(&v, Bytes() + off, 4);
    return v;
  }
  std::u16string TextAt(std::size_t off) const {
    std::u16string s;
    // 201 units are 200 characters and the closing zero. A text without its zero comes back 201
    // long and fails the comparison.
    for (std::size_t i = 0; i < 201; ++i) {
      char16_t c;
      std::memcpy(&c, Bytes() + off + 2 * i, 2);
      if (!c) break;
      s += c;
    }
    return s;
  }

  vxtest::TempDir home;
  TProgressClass p;
  FakeStatusBar bar;
  std::vector<std::string> boxes;
  int halts = 0;
};

TEST(ProgressPercent, SixtyFourBitAndNoDivisionByZero) {
  struct Case {
    std::int64_t n, total;
    int want;
  } cases[] = {
      {0, 0, 0},
      {5, 0, 0},
      {5, -3, 0},
      {1, 3, 33},
      {3, 3, 100},
      {30'000'000, 40'000'000, 75},            // n*100 passes 2^31
      {3'000'000'000LL, 6'000'000'000LL, 50},  // counts beyond 32 bits
      {(1LL << 40), (1LL << 41), 50},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentOf(c.n, c.total), c.want) << c.n << "/" << c.total;
}

// Seven 32-bit numbers fill bytes 0 to 27. The short text starts at 28 and takes 201 units of two
// bytes, 402 in all, which puts the long text at 430.
TEST_F(ProgressReporter, RecordLayoutAtItsOffsets) {
  p.ClearAllAndShow({321, -45}, sotTool);
  p.ThisPercent(12);
  p.OverallPercent(34);
  p.RunningWords(56789);
  // The two UTF-8 bytes C3 A9 must arrive as the single UTF-16 unit 00E9.
  p.ProgressShortMessage("pairs \xC3\xA9");
  p.ProgressLongMessage(std::string(250, 'L'));
  EXPECT_EQ(I32At(0), 0);
  EXPECT_EQ(I32At(4), 12);
  EXPECT_EQ(I32At(8), 34);
  EXPECT_EQ(I32At(12), 321);
  EXPECT_EQ(I32At(16), -45);
  EXPECT_EQ(I32At(20), 0);
  EXPECT_EQ(I32At(24), 56789);
  EXPECT_EQ(TextAt(28), u"pairs \u00e9");
  EXPECT_EQ(TextAt(430), std::u16string(200, u'L'));  // cut to 200, zero-terminated
  EXPECT_EQ(Bytes()[430 + 400], 0);
  EXPECT_EQ(Bytes()[430 + 401], 0);
  // A later, shorter message leaves no rest of the longer one.
  p.ProgressLongMessage("short");
  EXPECT_EQ(TextAt(430), u"short");
  // Unit 5 ends "short"; unit 6 held an L before, so a zero there shows that the old text was
  // cleared and not merely cut off.
  EXPECT_EQ(Bytes()[430 + 2 * 6], 0);
}

TEST_F(ProgressReporter, DrawsOnTheStatusBarByPanelFunction) {
  p.ClearAllAndShow({0, 0}, sotTool);
  EXPECT_EQ(bar.calls,
            (std::vector<std::string>{"style 3 8", "style 2 8", "bar 3 0", "bar 2 0", "text 10 ''", "text 1 ''"}));
  bar.calls.clear();
  EXPECT_TRUE(p.ThisPercent(7));
  EXPECT_FALSE(p.ThisPercent(7));     // the same value reports nothing
  EXPECT_FALSE(p.OverallPercent(0));  // 0 right after ClearAll: nothing
  p.ProgressShortMessage("short");
  p.ProgressLongMessage("long");
  EXPECT_EQ(bar.calls, (std::vector<std::string>{"bar 3 7", "text 1 'short'", "text 10 'long'"}));

  // As text: "N%" from 1 on, empty below.
  bar.calls.clear();
  // Panel 3 changes from style 8 to 12, and its percentage then arrives as text instead of as a
  // bar position.
  p.SetUseStatusbarProgressThis(false);
  p.ThisPercent(42);
  p.ThisPercent(0);
  EXPECT_EQ(bar.calls, (std::vector<std::string>{"style 3 12", "text 3 '42%'", "text 3 ''"}));

  bar.calls.clear();
  // Panel 3 still shows text here, so 25,000,000 of 50,000,000 gives '50%'.
  p.ProgressShortMessageOutOf("counting", 25'000'000, 50'000'000);
  p.ProgressShortMessageOutOf("counting", 1, 0);  // no total: no percentage, no division
  EXPECT_EQ(bar.calls, (std::vector<std::string>{"text 1 'counting'", "text 3 '50%'", "text 1 'counting'"}));
}

TEST_F(ProgressReporter, HelpersReportOnlyChanges) {
  // The helpers work on the program's reporter.
  TProgressClass& r = Progress();
  r.hooks = {};
  r.SetProgressStatusBar(&bar);
  r.ClearAllAndShow({0, 0}, sotTool);
  bar.calls.clear();
  // -1 is no possible percentage, so the first result cannot be mistaken for a repeat.
  int last = -1;
  for (std::int64_t n = 0; n <= 3'000'000'000LL; n += 300'000'000LL) ShowOverallPercentOf(n, 3'000'000'000LL, last);
  // 10%..100%; the first 0 equals the stored value and draws nothing.
  EXPECT_EQ(bar.calls.size(), 10u);
  EXPECT_EQ(bar.calls.back(), "bar 2 100");
  bar.calls.clear();
  last = -1;
  ShowThisPercentOf(1, 4, last, false);  // counting down: (4-1)*100/4
  // The same 75 again must add no call, which is why only two calls are expected from three.
  ShowThisPercentOf(1, 4, last, false);
  ShowThisPercentOf(5, 0, last, true);  // no total: 0, no division by zero
  EXPECT_EQ(bar.calls, (std::vector<std::string>{"bar 3 75", "bar 3 0"}));
  // The program's reporter outlives this test, while the bar is a member of the fixture, so the
  // pointer must be taken back.
  r.SetProgressStatusBar(nullptr);
}

TEST_F(ProgressReporter, HiddenReporterStoresButShowsNothingAndYieldsOnce) {
  p.ClearAllAndShow({0, 0}, sotTool);
  p.Hide();
  EXPECT_TRUE(p.Hidden);
  bar.calls.clear();
  g_yields = 0;
  p.ProgressLongMessage("quiet");
  EXPECT_EQ(TextAt(430), u"quiet");
  EXPECT_TRUE(bar.calls.empty());
  EXPECT_EQ(g_yields, 1);
  g_yields = 0;
  p.ShowTimeToGo();  // shows again
  EXPECT_FALSE(p.Hidden);
  // A visible update yields twice, against once for the hidden message above.
  EXPECT_EQ(g_yields, 2);
}

TEST_F(ProgressReporter, HideResetsPanelsAndStyles) {
  p.ClearAllAndShow({0, 0}, sotTool);
  p.ThisPercent(30);
  bar.calls.clear();
  p.Hide();
  // The whole sequence is compared, so the repeated clearing of panel 3 is part of what is
  // expected.
  EXPECT_EQ(bar.calls, (std::vector<std::string>{"style 3 12", "style 2 12", "text 3 ''", "text 3 ''", "text 2 ''",
                                                 "text 10 ''"}));
}

TEST_F(ProgressReporter, ErrorsAreShownEvenWhileHidden) {
  for (TShellOrTool where : {sotTool, sotShell}) {
    SCOPED_TRACE(int(where));
    // Both rounds share one fixture object, so the records of the first must be emptied before the
    // second.
    boxes.clear();
    halts = 0;
    p.ClearAllAndShow({0, 0}, where);
    p.Hide();
    p.ShowError("disk full");
    p.FatalError("index damaged");
    EXPECT_EQ(boxes, (std::vector<std::string>{ResStr("_VXError") + ": disk full (48)",
                                               ResStr("_VXHalting") + ": index damaged (48)"}));
    // Only FatalError halts; ShowError shows its box and returns.
    EXPECT_EQ(halts, 1);
  }
}

TEST_F(ProgressReporter, StatusBarWithoutPanelsSendsToTheControllerPath) {
  bar.panels = 0;
  p.ClearAllAndShow({10, 20}, sotTool);
  p.OverallPercent(66);
  // Style calls are left out of this check; just bar positions and texts must not reach a bar
  // without panels.
  EXPECT_TRUE(std::none_of(bar.calls.begin(), bar.calls.end(),
                           [](const std::string& c) { return c.rfind("bar", 0) == 0 || c.rfind("text", 0) == 0; }));
  tProgressParams stored;
  ASSERT_TRUE(GetProgressParams(stored));
  // The record read back must match the reporter's own byte for byte, not only in the percentage
  // just set.
  EXPECT_EQ(std::memcmp(&stored, &p.Params(), sizeof stored), 0);
}

// The exit check runs in a child process, so the default halt ends that child and not the test
// program. The message must appear on its standard error.
TEST(ProgressFatal, DefaultHaltEndsTheProgram) {
  EXPECT_EXIT(
      {
        TProgressClass r;
        r.FatalError("cannot go on");
      },
      ::testing::ExitedWithCode(1), "cannot go on");
}

}  // namespace
