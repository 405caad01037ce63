/*
 * Checks the crash reporter together with the log, because the reporter's hooks leave their traces
 * there. Real crashes happen in a forked helper, whose wait status, report and log the parent
 * reads afterwards; the hooks are also called directly with hand-made records. The log flag, the
 * log's name and the crash folder belong to the whole process, so the fixture resets them around
 * each test and keeps its files in a temporary folder. The remaining tests cover switching the log
 * on from the settings, the process steps, and which files the log writers agree to open.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tarnbuf.h"
#include "platform/vx_log.h"
#include "platform/vx_paths.h"
#include "shell/exception_handling_unit.h"
#include "support/test_support.h"

using namespace vx;

namespace {

std::string read_text(const std::string& name) {
  auto b = vxtest::ReadAll(name);
  return std::string(b.begin(), b.end());
}

// Splits at CR LF; a lone LF stays inside its line. A last line without an ending is kept, and a
// final CR LF adds no empty line: "a\r\nb" gives a and b, "a\r\n" only a.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t e = text.find("\r\n", start);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(start, e - start));
    start = e + 2;
  }
  return out;
}

// Runs the crashing helper with its suite folders in `home`; answers the wait status.
int run_crash_child(const std::string& home, const std::string& mode, const std::string& logfile) {
  pid_t pid = ::fork();
  // The environment and the output are changed in the child only. Should the exec fail, 127 is a
  // normal exit and not a signal, so it cannot pass for a crash.
  if (pid == 0) {
    ::setenv("VX_SUITE_HOME", home.c_str(), 1);
    std::string helper = vxtest::HelperPath("crash_child");
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execl(helper.c_str(), helper.c_str(), mode.c_str(), logfile.c_str(), (char*)nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Per test: suite folders of its own, logging off, a log file ready.
class CrashAndLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VX_SUITE_HOME", dir_.path().c_str(), 1);
    global_keeping_log = false;
    // Only names the file. It appears with the first line written, so tests can use its absence as
    // proof that nothing was logged.
    log_ = dir_.file("suite log.txt");
    SetLogFilename(log_);
  }
  void TearDown() override {
    // Runs after each test, though only one of them sets the sharing up.
    CloseTarnbufSharing();
    global_keeping_log = false;
    SetLogFilename("");
    SetCrashUserFolder("");
    ::unsetenv("VX_SUITE_HOME");
  }
  std::vector<std::string> log_lines() { return lines_of(read_text(log_)); }
  vxtest::TempDir dir_;
  std::string log_;
};

}  // namespace

TEST_F(CrashAndLog, CrashingChildLeavesAReportWithAStackTraceAndLogsTheHooks) {
  VX_SKIP_UNDER_TSAN("it takes the fatal signals itself and aborts, so no report names the crash");
  // The uncaught throw ends in SIGABRT like a plain abort, so only the reason text, which has to
  // name the exception, tells the two apart.
  struct Case {
    const char* mode;
    int signal;
    const char* reason;
  } cases[] = {
      {"segv", SIGSEGV, "SIGSEGV"},
      {"abort", SIGABRT, "SIGABRT"},
      {"fpe", SIGFPE, "SIGFPE"},
      {"ill", SIGILL, "SIGILL"},
      {"throw", SIGABRT, "Unhandled exception std::runtime_error: nobody catches this"},
  };
  for (const auto& c : cases) {
    // A new folder for each case: reports are appended to, so a shared one would still hold the
    // reasons of earlier crashes.
    vxtest::TempDir home;
    std::string log = home.file("log.txt");
    int status = run_crash_child(home.path().string(), c.mode, log);
    // Writing the report must not swallow the crash: the child still has to die of the signal that
    // the case names.
    ASSERT_TRUE(WIFSIGNALED(status)) << c.mode << " status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.mode;

    std::string report_name = home.file("data/crash_child.elf");
    ASSERT_TRUE(std::filesystem::exists(report_name)) << c.mode;
    EXPECT_EQ(std::filesystem::status(report_name).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
    std::string report = read_text(report_name);
    EXPECT_NE(report.find(std::string("Reason: ") + c.reason), std::string::npos) << report;
    EXPECT_NE(report.find("Program: "), std::string::npos);
    EXPECT_NE(report.find("Time: 20"), std::string::npos);
    std::size_t trace = report.find("Stack trace:\n");
    ASSERT_NE(trace, std::string::npos) << c.mode;
    int frames = 0;
    // Counts the frames that lie in the helper itself. The search starts at the trace heading, so
    // mentions of the program higher up are not counted.
    for (std::size_t p = report.find("crash_child(", trace); p != std::string::npos;
         p = report.find("crash_child(", p + 1))
      ++frames;
    EXPECT_GE(frames, 3) << report;
    // The frame that crashed is named (an uncaught throw reaches the reporter before unwinding).
    EXPECT_NE(report.find("crash_deep_inside_a_named_function", trace), std::string::npos) << report;

    // The hooks wrote their lines in the reporter's order.
    std::vector<std::string> lines = lines_of(read_text(log));
    std::vector<std::string> expected = {"Vendraxil Error noticed",
                                         "Outputpath = " + home.file("data"),
                                         "Showing error",
                                         "finished showing",
                                         "Saving error in " + report_name,
                                         "Saved",
                                         "Quitting"};
    // Moves on only when a line equals the next expected one. Other lines may stand in between,
    // such as the module list before "Showing error", but a missing or misplaced line leaves the
    // count short of 7.
    std::size_t at = 0;
    for (const auto& l : lines)
      if (at < expected.size() && l == expected[at]) ++at;
    EXPECT_EQ(at, expected.size()) << c.mode << ": " << read_text(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Module 1: " + vxtest::HelperPath("crash_child")), lines.end());
  }
}

TEST_F(CrashAndLog, SecondCrashAppendsToTheReport) {
  std::string home = dir_.path().string();
  run_crash_child(home, "segv", "");
  // Both runs share one home, so the second finds the first one's report; overwriting it would
  // lose SIGSEGV.
  run_crash_child(home, "fpe", "");
  std::string report = read_text(dir_.file("data/crash_child.elf"));
  EXPECT_NE(report.find("SIGSEGV"), std::string::npos);
  EXPECT_NE(report.find("SIGFPE"), std::string::npos);
}

TEST_F(CrashAndLog, ExceptionNotifySetsTheOutputPathToTheUserFolder) {
  TCrashModuleOptions opts{};
  // Starts with a path that neither call should leave, so that even the change to an empty folder
  // shows.
  CopyCrashText(opts.OutputPath, sizeof opts.OutputPath, "/opt/program");
  TCrashExceptionRecord rec{0, "test", 0, nullptr, &opts};
  global_keeping_log = true;
  bool handled = false;
  ExceptionNotify(rec, handled);  // before the main window connected: the empty user folder
  EXPECT_TRUE(handled);
  EXPECT_STREQ(opts.OutputPath, "");
  SetCrashUserFolder("/home/u/data");
  ExceptionNotify(rec, handled);
  EXPECT_STREQ(opts.OutputPath, "/home/u/data");
  // Both calls append to the same log, hence four lines.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"Vendraxil Error noticed", "Outputpath = ",
                                                   "Vendraxil Error noticed", "Outputpath = /home/u/data"}));
}

TEST_F(CrashAndLog, ActionAndErrorHookLines) {
  TCrashModuleOptions opts{};
  CopyCrashText(opts.OutputPath, sizeof opts.OutputPath, "/r/w");
  // The report's name is built from both fields: the output path, then the module's base name with
  // its extension changed, giving /r/w/vxbraidlet.elf for action 2.
  CopyCrashText(opts.ModuleFileName, sizeof opts.ModuleFileName, "/opt/vx/vxbraidlet.bin");
  const char modules[2][kCrashModuleNameSize] = {"/opt/vx/vxbraidlet.bin", "libc.so.6"};
  TCrashExceptionRecord rec{11, "x", 2, modules, &opts};
  // No modules and a null list: action 0 must then write its own line without touching the list.
  TCrashExceptionRecord none{11, "x", 0, nullptr, &opts};
  global_keeping_log = true;
  // Holds the exact lines an action writes. For 6, 7 and 9 the list is empty, so the log must not
  // even be created.
  struct Case {
    TCrashExceptionRecord* rec;
    int action;
    std::vector<std::string> lines;
  } cases[] = {
      {&rec, 0, {"Module 1: /opt/vx/vxbraidlet.bin", "Module 2: libc.so.6", "Showing error"}},
      {&none, 0, {"Showing error"}},
      {&rec, 1, {"finished showing"}},
      {&rec, 2, {"Saving error in /r/w/vxbraidlet.elf"}},
      {&rec, 3, {"Saved"}},
      {&rec, 4, {"Sending email"}},
      {&rec, 5, {"Sent email"}},
      {&rec, 6, {}},
      {&rec, 7, {}},
      {&rec, 8, {"Quitting"}},
      {&rec, 9, {}},
  };
  for (const auto& c : cases) {
    // The log is appended to, so it is removed before each case to leave that case's lines alone.
    std::filesystem::remove(log_);
    // Starts as false, so the check shows that the hook sets it, also for the actions that write
    // nothing.
    bool execute = false;
    ExceptionActionNotify(*c.rec, c.action, execute);
    EXPECT_TRUE(execute);
    std::vector<std::string> got = std::filesystem::exists(log_) ? log_lines() : std::vector<std::string>{};
    EXPECT_EQ(got, c.lines) << c.action;
  }

  const std::pair<int, const char*> errors[] = {
      {0, "Failed to show"}, {1, "Failed to complete showing"}, {2, "Failed to save"}, {3, "Failed to complete save"},
      {4, "Failed to send"}, {5, "Failed to complete send"},    {8, "Failed to quit"}, {6, nullptr}};
  for (const auto& [action, text] : errors) {
    std::filesystem::remove(log_);
    bool retry = true;
    ExceptionErrorNotify(rec, action, retry);
    EXPECT_TRUE(retry);  // left as the reporter set it
    std::vector<std::string> got = log_lines();
    // The line with the time and the stars is written for each of these actions. Action 6 has no
    // text of its own, so it stops at that one line.
    ASSERT_EQ(got.size(), text ? 2u : 1u) << action;
    EXPECT_EQ(got[0].substr(got[0].size() - 3), "***");
    EXPECT_EQ(got[0].size(), 12u);  // "hh:mm:ss ***": the time comes first without the flag
    if (text) {
      EXPECT_EQ(got[1], text);
    }
  }

  // With logging off the hooks write nothing and never stop the reporter.
  std::filesystem::remove(log_);
  global_keeping_log = false;
  bool execute = false, retry = false;
  ExceptionActionNotify(rec, 0, execute);
  ExceptionErrorNotify(rec, 2, retry);
  EXPECT_TRUE(execute);
  EXPECT_FALSE(retry);
  EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(CrashAndLog, UnusableOutputFolderFallsBackToTheProgramFolder) {
  InitExceptionHandlingUnit();
  global_keeping_log = true;
  std::string blocker = dir_.file("not a folder");
  vxtest::WriteText(blocker, "x");
  SetCrashUserFolder(blocker);  // the crash sets the output folder to it; a file takes no report
  // The fallback report lies beside the program, outside the temporary folder. It is removed first
  // so that one left by an earlier run cannot satisfy the check, and again at the end because
  // TempDir does not cover it.
  std::string fallback = vxtest::HelperPath("test_shell.elf");
  std::filesystem::remove(fallback);
  EXPECT_TRUE(ReportCrash(0, "report from a test"));
  ASSERT_TRUE(std::filesystem::exists(fallback));
  EXPECT_NE(read_text(fallback).find("Reason: report from a test"), std::string::npos);
  std::filesystem::remove(fallback);
  std::vector<std::string> lines = log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Vendraxil Error noticed");
  EXPECT_EQ(lines.back(), "Saved");  // not quitting: the program goes on
}

TEST_F(CrashAndLog, ApplyLoggingFromSettingsNeedsAnExistingFile) {
  ASSERT_TRUE(SetupTarnbufSharing());
  std::string wanted = dir_.file("controller log.txt");
  // Logging comes on only when the setting asks for it, a name is given and that file already
  // exists.
  struct Case {
    bool logging;
    std::string name;
    bool create;
    bool on;
  } cases[] = {
      {true, wanted, false, false},  // asked for but missing: off
      {true, wanted, true, true},
      {false, wanted, true, false},
      {true, "", false, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(wanted);
    if (c.create) vxtest::WriteText(wanted, "");
    SetLogging(c.logging);
    SetTheLogFilename(c.name);
    global_keeping_log = true;  // e.g. "/log" on the command line; the activation decides
    ApplyLoggingFromSettings();
    EXPECT_EQ(global_keeping_log, c.on) << c.logging << " " << c.name << " " << c.create;
    // The name is taken over from the settings even where logging ends up off.
    EXPECT_EQ(GetLogFilename(), GetTheLogFilename());
    AddToLogFile("line");
    // The line above must not create the file: with logging off, a missing log stays missing.
    EXPECT_EQ(std::filesystem::exists(wanted), c.create);
  }
}

TEST_F(CrashAndLog, NoteProcessStepAndClosingLine) {
  NoteProcessStep("loading", "types");  // not logging: kept but not written
  EXPECT_EQ(LastProcessStep().activity, "loading");
  EXPECT_FALSE(std::filesystem::exists(log_));
  global_keeping_log = true;
  NoteProcessStep("reading", "tokens file");
  EXPECT_EQ(LastProcessStep().where, "tokens file");
  // A folder is set first so that the emptying by FinalizeExceptionHandlingUnit can be seen.
  SetCrashUserFolder("/somewhere");
  FinalizeExceptionHandlingUnit();
  EXPECT_EQ(CrashUserFolder(), "");
  std::vector<std::string> lines = log_lines();
  // The "loading" step came before logging was on, so the log starts with "reading".
  ASSERT_EQ(lines.size(), 3u);
  // Skips "hh:mm:ss " at the start, which is 8 characters and a space.
  EXPECT_EQ(lines[0].substr(9), "reading: tokens file");
  EXPECT_EQ(lines[1], "quitting exception_handling_unit");
  EXPECT_EQ(lines[2], std::string(50, '*'));
}

namespace {

// Uses lstat so that a link would show its own mode and not its target's. The mask drops the file
// type bits. If lstat fails, the zeroed struct gives 0, which does not match 0600.
mode_t mode_of(const std::string& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A planted link, a named pipe or a file of another user in the log's place is never written
// through (nor waited on), by either writer; a new log is this user's alone.
TEST_F(CrashAndLog, LogWriterOpensOnlyARegularFileOfOursWithoutFollowingLinks) {
  global_keeping_log = true;
  // The flag leaves out the time, so the log holds exactly this word.
  AddToLogFile("first", true);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"first"});
  EXPECT_EQ(mode_of(log_), 0600u);

  const std::string victim = dir_.file("victim.txt");
  vxtest::WriteText(victim, "keep me");
  const std::string link = dir_.file("link.log"), pipe = dir_.file("pipe.log"), theirs = dir_.file("theirs.log");
  std::filesystem::create_symlink(victim, link);
  // Nobody reads from this pipe, so an ordinary blocking open for writing would hang the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  vxtest::WriteText(theirs, "");
  // Only root can give a file to another user. Otherwise the third file stays ours, writing to it
  // is allowed, and its content is not checked.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  // Each name goes through the ordinary writer, the section start and the signal-safe writer, as
  // each of them might open the file.
  for (const std::string& name : {link, pipe, theirs}) {
    SetLogFilename(name);
    AddToLogFile("planted?", true);
    StartNewLogSection();
    AddToLogFileSignalSafe("planted?");
  }
  EXPECT_EQ(read_text(victim), "keep me");
  // The link must survive as a link: replacing it with a new log would spare the victim but still
  // fail here.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  if (root) {
    EXPECT_EQ(read_text(theirs), "");
  }
}

}  // namespace
