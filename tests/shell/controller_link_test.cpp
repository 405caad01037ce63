// The controller link: command words, the command table, and both directions with a fake
// controller program.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/tarnbuf.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"
#include "support/test_support.h"

using namespace vx;

namespace {

// A file that does not exist yet gives an empty list, because getline fails at once.
// StartController relies on this when it polls the record before the helper has created it.
std::vector<std::string> Lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Waits (without any time assertion) until pred holds or a generous limit passes.
template <typename Pred>
bool WaitFor(Pred pred) {
  // A thousand rounds with a 10 ms sleep give at least ten seconds. The check after the loop
  // covers a condition that came true during the last sleep.
  for (int i = 0; i < 1000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

bool OwnWindowReadable() {
  // Blocks for at most 10 seconds. A timeout (0) and a failed poll (-1) both answer false, so a
  // caller can assert on the result before it handles messages.
  pollfd p{OwnWindowFd(), POLLIN, 0};
  return ::poll(&p, 1, 10000) == 1;
}

// Gives a test its own suite folder, the shared buffers and a window for this process, playing the
// tool kToolBraidlet. The test itself starts a controller if it needs one, and TearDown ends it.
class ControllerLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VX_SUITE_HOME", home.path().c_str(), 1);
    // The hook goes in before the sharing is set up and comes out after it is closed, so a buffer
    // error in either step also fails the test.
    SetTarnbufErrorHook([](const std::string& m) { ADD_FAILURE() << m; });
    ASSERT_TRUE(SetupTarnbufSharing());
    current_tool_var = kToolBraidlet;
    global_panic_state = 0;
    global_keeping_log = false;
    ControllerCommandHooks = {};
    std::string why;
    // A fatal failure in SetUp skips the test body, but TearDown still runs, so its steps have to
    // cope with a set-up that stopped halfway.
    ASSERT_TRUE(CreateOwnWindow(&why)) << why;
  }
  void TearDown() override {
    // The controller is killed and reaped before this process gives up its window and the sharing,
    // so it does not run on into the next test.
    StopController();
    FinaliseVendraMinimal();
    global_keeping_log = false;
    ControllerCommandHooks = {};
    CloseTarnbufSharing();
    SetTarnbufErrorHook({});
    ::unsetenv("VX_SUITE_HOME");
  }
  // Forks the helper and returns once its first record line is there. With a reply, the helper
  // also gets that command code as its "--reply" argument.
  void StartController(const std::string& reply = "") {
    record = home.file("controller.txt");
    controller = ::fork();
    // In the child a successful exec never returns. If it fails, _exit ends the child without
    // running the exit handlers or flushing the buffers it copied from the test process.
    if (controller == 0) {
      std::string helper = vxtest::HelperPath("fake_controller");
      if (reply.empty()) ::execl(helper.c_str(), helper.c_str(), record.c_str(), (char*)nullptr);
      else ::execl(helper.c_str(), helper.c_str(), record.c_str(), "--reply", reply.c_str(), (char*)nullptr);
      ::_exit(127);
    }
    // A failure here leaves only this helper function, not the test that called it.
    ASSERT_TRUE(WaitFor([&] { return !Lines(record).empty(); })) << "the fake controller did not start";
    ASSERT_EQ(Lines(record)[0].rfind("ready ", 0), 0u) << Lines(record)[0];
  }
  void StopController() {
    // Zero means that none was started and -1 that the fork failed. Neither may reach kill, where
    // 0 signals the whole process group and -1 every process this user may signal.
    if (controller <= 0) return;
    ::kill(controller, SIGTERM);
    int status = 0;
    ::waitpid(controller, &status, 0);
    // Makes a second call do nothing: a test may stop the controller itself, and TearDown then
    // calls this again.
    controller = 0;
  }

  vxtest::TempDir home;
  std::string record;
  pid_t controller = 0;
};

TEST(CommandWord, PacksCodeAndToolWithAZeroHighByte) {
  // The code fills the low 16 bits and the tool the next 8: tool 4 and code 0x11F9 (4601) give
  // 0x000411F9.
  EXPECT_EQ(MakeCommandWord(cmd::WindowUp, 4), 0x000411F9u);
  EXPECT_EQ(MakeCommandWord(0xFFFF, 0xFF), 0x00FFFFFFu);
  for (std::uint16_t code : {50, 233, 4600, 6107, 6122})
    for (TToolNumber tool : {1, 4, 16}) {
      std::uint32_t w = MakeCommandWord(code, tool);
      EXPECT_EQ(w >> 24, 0u);
      auto d = MessageFromCallingProgram({kMsgCommand, w, 0x1234567890ull});
      EXPECT_EQ(d.code, code);
      EXPECT_EQ(d.tool, tool);
      EXPECT_EQ(d.high, 0);
      // The sender is the low 32 bits of lparam, so the leading 0x12 of 0x1234567890 is dropped.
      EXPECT_EQ(d.sender, 0x34567890u);
    }
}

TEST_F(ControllerLink, WithoutAControllerNothingIsPosted) {
  EXPECT_EQ(GetShellWnd(), 0u);
  EXPECT_FALSE(PostToController(cmd::WindowUp));
  EXPECT_FALSE(PostToController(cmd::WindowGone));
  // A registered controller whose process holds no lock (it crashed) counts as none.
  SetActiveMainToolWindow(kToolController, MakeWindowId(std::uint32_t(::getpid()), 9));
  EXPECT_FALSE(PostToController(cmd::WindowUp));
  // No own window: nothing either.
  TWindowId own = global_own_HWnd;
  global_own_HWnd = 0;
  EXPECT_FALSE(PostToController(cmd::WindowUp));
  // The window id is put back so that the test ends with the state SetUp made.
  global_own_HWnd = own;
}

TEST_F(ControllerLink, ToolThatIsTheControllersOwnWindowPostsNothing) {
  // Holding the lock makes this process count as a live controller. GetShellWnd then answers our
  // own window, and the post is refused instead of being queued to ourselves, which the count of 0
  // below confirms.
  TControllerLock lock;
  ASSERT_TRUE(lock.Acquire());
  SetActiveMainToolWindow(kToolController, global_own_HWnd);
  EXPECT_EQ(GetShellWnd(), global_own_HWnd);
  EXPECT_FALSE(PostToController(cmd::WindowUp));
  EXPECT_EQ(ProcessOwnWindowMessages({}), 0);
}

TEST_F(ControllerLink, FakeControllerHearsTheToolAndItsCommandReachesTheHandler) {
  // The reply 6121 arrives as cmd::StopAsap from kToolController, and the handler raises the panic
  // level from 0 to 2.
  StartController("6121");
  ASSERT_NE(GetShellWnd(), 0u);
  EXPECT_TRUE(GetVShellInitialised());
  // Has to come before the post: the record is expected to show the announcement ahead of the
  // command word.
  RegisterMainWindow();
  EXPECT_EQ(GetActiveMainToolWindow(kToolBraidlet), global_own_HWnd);
  ASSERT_TRUE(PostToController(cmd::WindowUp));

  // ProcessOwnWindowMessages handles what is already waiting and returns its count, so without
  // this wait it could run before the reply arrives and answer 0.
  ASSERT_TRUE(OwnWindowReadable());
  std::vector<TDecodedMessage> got;
  EXPECT_EQ(ProcessOwnWindowMessages([&](const TSuiteMessage& m) {
              TDecodedMessage d;
              HandleControllerCommand(m, d);
              got.push_back(d);
            }),
            1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, cmd::StopAsap);
  EXPECT_EQ(got[0].tool, kToolController);
  EXPECT_EQ(global_panic_state, 2);

  // The controller saw the announcement first, then the command word with our window.
  std::string own = std::to_string(global_own_HWnd);
  // Another process writes the record, so the test waits for all three lines: ready, announcement
  // and command.
  ASSERT_TRUE(WaitFor([&] { return Lines(record).size() >= 3; }));
  auto lines = Lines(record);
  EXPECT_EQ(lines[1], "msg " + std::to_string(kMsgAnnounce) + " 4 " + own);
  EXPECT_EQ(lines[2],
            "msg " + std::to_string(kMsgCommand) + " " + std::to_string(MakeCommandWord(cmd::WindowUp, 4)) + " " + own);

  StopController();
  // StopController reaps the child before it returns, so the controller has to read as gone at
  // once, without a wait.
  EXPECT_EQ(GetShellWnd(), 0u);
  EXPECT_FALSE(PostToController(cmd::WindowGone));
}

TEST_F(ControllerLink, ProgressAtTheControllerTravelsAsRecordAndCommands) {
  StartController();
  // Hooks and status bar are emptied first, because the object behind Progress() keeps its state
  // between calls.
  Progress().hooks = {};
  Progress().SetProgressStatusBar(nullptr);
  Progress().ClearAllAndShow({640, 480}, sotShell);
  EXPECT_TRUE(Progress().OverallPercent(40));
  Progress().ProgressShortMessage("building pairs");
  // A command word has room for a code and a tool only, so the percentage, the position and the
  // text are read from the shared record instead.
  tProgressParams p;
  ASSERT_TRUE(GetProgressParams(p));
  EXPECT_EQ(p.overall_percent, 40);
  EXPECT_EQ(p.centre_x, 640);
  EXPECT_EQ(FixedTextUtf8(p.short_message, 201), "building pairs");
  Progress().Hide();
  // Hide's command is the last one, so once it ends the record the earlier ones are there too.
  // Code 6107 with tool 4 is 4 * 65536 + 6107 = 268251; the spaces around it make the whole field
  // match.
  ASSERT_TRUE(WaitFor([&] {
    auto l = Lines(record);
    return !l.empty() && l.back().find(" " + std::to_string(MakeCommandWord(6107, 4)) + " ") != std::string::npos;
  })) << ::testing::PrintToString(Lines(record));
  std::vector<int> codes;
  for (const auto& l : Lines(record)) {
    std::istringstream in(l);
    std::string tag;
    unsigned msg = 0, wparam = 0;
    in >> tag >> msg >> wparam;
    // The tag test passes over the "ready" line, and the mask takes the tool off again: 268251 &
    // 0xFFFF = 6107.
    if (tag == "msg" && msg == kMsgCommand) codes.push_back(int(wparam & 0xFFFF));
  }
  // show where, clear all, overall, short message, then Hide's zero overall and hide.
  EXPECT_EQ(codes, (std::vector<int>{6100, 6112, 6105, 6113, 6105, 6107}));
  EXPECT_TRUE(Progress().Hidden);
}

TEST_F(ControllerLink, CommandPostedToOwnWindowComesBack) {
  ASSERT_TRUE(PostToOwnWindow(cmd::ScriptProgress));
  ASSERT_TRUE(OwnWindowReadable());
  TSuiteMessage got;
  EXPECT_EQ(ProcessOwnWindowMessages([&](const TSuiteMessage& m) { got = m; }), 1);
  EXPECT_EQ(got.message, kMsgCommand);
  // The 4 is kToolBraidlet, set as the current tool in SetUp. A post to the own window needs no
  // controller and names that same window as sender.
  EXPECT_EQ(got.wparam, MakeCommandWord(cmd::ScriptProgress, 4));
  EXPECT_EQ(got.lparam, global_own_HWnd);
}

TEST_F(ControllerLink, CommandTable) {
  // One command: the panic level before and after it, whether terminate was called, and which word
  // list was loaded or cleared.
  struct Row {
    std::uint16_t code;
    int panic_before, panic_after;
    bool terminated;
    int loaded, cleared;  // list number, -1 none
  };
  // The even codes 234 to 240 load lists 0 to 3 and the odd code after each clears the same list:
  // 238 loads list (238 - 234) / 2 = 2. Code 1350 terminates without touching the panic level,
  // while 6122 does both.
  const Row rows[] = {
      {234, 0, 0, false, 0, -1},   {236, 0, 0, false, 1, -1},   {238, 0, 0, false, 2, -1},
      {240, 0, 0, false, 3, -1},   {235, 0, 0, false, -1, 0},   {237, 0, 0, false, -1, 1},
      {239, 0, 0, false, -1, 2},   {241, 0, 0, false, -1, 3},   {701, 0, 0, false, -1, -1},
      {1350, 0, 0, true, -1, -1},  {6120, 0, 1, false, -1, -1}, {6121, 0, 2, false, -1, -1},
      {6122, 0, 3, true, -1, -1},  {6120, 2, 1, false, -1, -1},  // the stop codes set their level, they do not add
      {613, 1, 1, false, -1, -1},                                // the window's own codes pass untouched
      {9999, 0, 0, false, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    bool terminated = false;
    int loaded = -1, cleared = -1;
    TToolNumber cleared_tool = 0;
    // The hooks hold references to this round's locals. They are replaced in the next round and
    // emptied after the loop, before 1350 and 234 are sent again; otherwise those would write to
    // variables that are gone.
    ControllerCommandHooks.terminate = [&] { terminated = true; };
    ControllerCommandHooks.load_word_list = [&](int n) { loaded = n; };
    ControllerCommandHooks.clear_word_list = [&](TToolNumber t, int n) {
      cleared_tool = t;
      cleared = n;
    };
    global_panic_state = std::uint8_t(r.panic_before);
    TDecodedMessage d;
    HandleControllerCommand({kMsgCommand, MakeCommandWord(r.code, kToolController), 1}, d);
    EXPECT_EQ(d.code, r.code);
    EXPECT_EQ(global_panic_state, r.panic_after);
    EXPECT_EQ(terminated, r.terminated);
    EXPECT_EQ(loaded, r.loaded);
    EXPECT_EQ(cleared, r.cleared);
    if (r.cleared >= 0) {
      // The hook is given the current tool, not the controller's number that came in the command
      // word.
      EXPECT_EQ(cleared_tool, kToolBraidlet);
    }
  }
  // Without hooks nothing breaks.
  ControllerCommandHooks = {};
  TDecodedMessage d;
  HandleControllerCommand({kMsgCommand, MakeCommandWord(1350, 16), 1}, d);
  HandleControllerCommand({kMsgCommand, MakeCommandWord(234, 16), 1}, d);
}

TEST_F(ControllerLink, SettingsChangedTurnsLoggingOnAndStopsAreLogged) {
  std::string log = home.file("logs/later.txt");  // its folder does not even exist yet
  // These two calls only store the settings. The log flag is still off from SetUp until the
  // SettingsChanged command makes the handler take both over.
  SetLogging(true);
  SetTheLogFilename(log);
  TDecodedMessage d;
  HandleControllerCommand({kMsgCommand, MakeCommandWord(cmd::SettingsChanged, 16), 1}, d);
  EXPECT_TRUE(global_keeping_log);
  EXPECT_EQ(GetLogFilename(), log);

  // The log moves to a folder that exists, so the panic stop must be the only line in it.
  std::string real = home.file("log.txt");
  SetLogFilename(real);
  HandleControllerCommand({kMsgCommand, MakeCommandWord(cmd::PanicStop, 16), 1}, d);
  auto lines = Lines(real);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Panic stop at ", 0), 0u) << lines[0];

  RegisterMainWindow();
  // Clears both the own window id and the tool's entry in the shared table, and logs one line
  // about it.
  UnregisterMainWindow();
  EXPECT_EQ(global_own_HWnd, 0u);
  EXPECT_EQ(GetActiveMainToolWindow(kToolBraidlet), 0u);
  lines = Lines(real);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("unset " + GetShortToolFilename(4) + " main window and quit vendra_minimal"),
            std::string::npos);
}

TEST(StopAtCaptions, SevenCaptionsFromTheTexts) {
  const auto& c = StopAtCaptions();
  EXPECT_EQ(c[0], ResStr("_VXNoLimits"));
  EXPECT_EQ(c[2], "stop at sentence break");
  EXPECT_EQ(c[6], ResStr("_VXStopAtEndOfText"));
  // Captions 1, 3, 4 and 5 are checked only here. The loop also catches a text that is empty on
  // both sides of a ResStr comparison.
  for (const auto& s : c) EXPECT_FALSE(s.empty());
}

}  // namespace

namespace {

// Here StartSuiteProgram launches the controller, so the fixture has no child pid to keep and
// finds the process through its window id. There is no own window either.
class StartingTheController : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VX_SUITE_HOME", home.path().c_str(), 1);
    ASSERT_TRUE(SetupTarnbufSharing());
    current_tool_var = kToolBraidlet;
  }
  void TearDown() override {
    // The started controller is ours: its window id names its process.
    if (TWindowId w = GetShellWnd()) ::kill(WindowIdProcess(w), SIGTERM);
    // The signal only asks the controller to end, so the sharing stays open until it counts as
    // gone. Where none was started, the first check already holds.
    WaitFor([] { return GetShellWnd() == 0; });
    CloseTarnbufSharing();
    ::unsetenv("VX_SUITE_HOME");
  }
  vxtest::TempDir home;
};

TEST_F(StartingTheController, StartsItAndWaitsUntilItIsReady) {
  std::string record = home.file("started.txt");
  ASSERT_TRUE(StartSuiteProgram(kToolController, vxtest::HelperPath("fake_controller"),
                                "\"" + record + "\" --lifetime 60", false));
  // There is no wait before these checks: StartSuiteProgram may return only when the controller is
  // registered and its ready line is written.
  EXPECT_TRUE(GetVShellInitialised());
  EXPECT_NE(GetShellWnd(), 0u);
  auto lines = Lines(record);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ready " + std::to_string(GetShellWnd()));
  // Known now: returns at once without starting a second one.
  EXPECT_TRUE(StartSuiteProgram(kToolController, "/no/such/program", "", false));
}

TEST_F(StartingTheController, MissingOrUnusableProgramStartsNothing) {
  std::string text = home.file("not_a_program.txt");
  vxtest::WriteText(text, "#!/bin/sh\n");  // not executable
  // A missing file, a file without execute permission and a folder. The folder matters because its
  // execute bits only mean that it may be entered, so testing those bits alone would accept it.
  for (const std::string& file : {std::string("/no/such/vxshell"), text, home.path().string()})
    EXPECT_FALSE(StartSuiteProgram(kToolController, file, "", false, 0)) << file;
  EXPECT_FALSE(StartToolOfSuite(kToolController, "", false, true));  // elevated: not offered
}

}  // namespace
