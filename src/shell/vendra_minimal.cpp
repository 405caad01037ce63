/*
 * Links the tool to the suite controller through posted messages, and starts other programs of the
 * suite. CreateOwnWindow opens the endpoint and stores its id, which commands carry as their
 * sender. ProcessOwnWindowMessages drains that endpoint into a dispatcher, and
 * HandleControllerCommand turns a command word into a setting, a stop level or a hook call. At the
 * end the registration is withdrawn first and the endpoint closed after it.
 */
#include "shell/vendra_minimal.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/tarnbuf.h"
#include "platform/vx_dates.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"

extern char** environ;

namespace vx {

TWindowId global_own_HWnd = 0;
TControllerCommandHooks ControllerCommandHooks;

namespace {
// Never deleted, so no destructor closes the socket during program exit; closing is left to
// DestroyOwnWindow.
TSuiteEndpoint& own_endpoint() {
  static TSuiteEndpoint* e = new TSuiteEndpoint;  // lives to the very end of the program
  return *e;
}
}  // namespace

// The word 0x00050546 gives code 0x0546 (1350, Quit), tool 5 and high 0. The sender is cut to 32
// bits, so code that needs the full window id must take msg.lparam.
TDecodedMessage MessageFromCallingProgram(const TSuiteMessage& msg) {
  TDecodedMessage d;
  d.code = std::uint16_t(msg.wparam & 0xFFFF);
  d.tool = std::uint8_t((msg.wparam >> 16) & 0xFF);
  d.high = std::uint8_t(msg.wparam >> 24);
  d.sender = std::uint32_t(msg.lparam);
  return d;
}

void AnnounceToController() { PostSuiteMessage(GetShellWnd(), {kMsgAnnounce, current_tool_var, global_own_HWnd}); }

bool PostToController(std::uint16_t code) {
  if (global_own_HWnd == 0) return false;
  TWindowId controller = GetShellWnd();
  if (controller == 0 || controller == global_own_HWnd) return false;
  // The announcement goes out ahead of the command and its result is dropped; the answer is that
  // of the command's post alone.
  AnnounceToController();
  return PostSuiteMessage(controller, {kMsgCommand, MakeCommandWord(code, current_tool_var), global_own_HWnd});
}

bool PostToOwnWindow(std::uint16_t code) {
  return PostMessageToOwnWindow(kMsgCommand, MakeCommandWord(code, current_tool_var), global_own_HWnd);
}

bool PostMessageToOwnWindow(std::uint32_t message, std::uint32_t wparam, std::uint64_t lparam) {
  if (global_own_HWnd == 0) return false;
  return PostSuiteMessage(global_own_HWnd, {message, wparam, lparam});
}

bool CreateOwnWindow(std::string* why_not) {
  TSuiteEndpoint& ep = own_endpoint();
  if (!ep.Open(kMainWindowSlot, why_not)) return false;
  global_own_HWnd = ep.id();
  return true;
}

void DestroyOwnWindow() { own_endpoint().Close(); }

int OwnWindowFd() { return own_endpoint().fd(); }

int ProcessOwnWindowMessages(const std::function<void(const TSuiteMessage&)>& dispatch) {
  TSuiteEndpoint& ep = own_endpoint();
  int handled = 0;
  for (;;) {
    TSuiteMessage m;
    std::string why;
    auto status = ep.Receive(m, &why);
    // Only an empty queue ends the loop: a refused message is logged and passed over, so it cannot
    // hold up those behind it.
    if (status == TSuiteEndpoint::ReceiveStatus::Nothing) break;
    if (status == TSuiteEndpoint::ReceiveStatus::Refused) {
      AddToLogFile(why);
      continue;
    }
    ++handled;
    if (dispatch) dispatch(m);
  }
  return handled;
}

void RegisterMainWindow() {
  SetNewWnd(current_tool_var, global_own_HWnd);
  SetActiveMainToolWindow(current_tool_var, global_own_HWnd);
}

void UnregisterMainWindow() {
  if (global_keeping_log)
    AddToLogFile(Format("unset %s main window and quit vendra_minimal", {GetShortToolFilename(current_tool_var)}));
  if (global_own_HWnd != 0 && current_tool_var != kToolController) UnSetWnd(current_tool_var, global_own_HWnd);
  // From here on PostToController and both own-window posts answer False.
  global_own_HWnd = 0;
}

void FinaliseVendraMinimal() {
  UnregisterMainWindow();
  DestroyOwnWindow();
}

void HandleControllerCommand(const TSuiteMessage& msg, TDecodedMessage& decoded) {
  // Decoded before the switch, so the caller gets the fields even for a code that has no case
  // here.
  decoded = MessageFromCallingProgram(msg);
  const std::uint16_t code = decoded.code;
  auto stop = [](std::uint8_t level, const char* text) {
    global_panic_state = level;
    if (global_keeping_log) AddToLogFile(Format(ResStr(text), {TimeToStr()}), true);
  };
  switch (code) {
    case cmd::SettingsChanged:
      // Taken as it stands: the file need not exist yet.
      global_keeping_log = GetLogging();
      SetLogFilename(GetTheLogFilename());
      break;
    // Load and clear codes alternate: 238 gives (238 - 234) / 2 = list 2 to load, and 239 clears
    // that same list.
    case cmd::LoadList0:
    case cmd::LoadList0 + 2:
    case cmd::LoadList0 + 4:
    case cmd::LoadList0 + 6:
      if (ControllerCommandHooks.load_word_list) ControllerCommandHooks.load_word_list((code - cmd::LoadList0) / 2);
      break;
    case cmd::ClearList0:
    case cmd::ClearList0 + 2:
    case cmd::ClearList0 + 4:
    case cmd::ClearList0 + 6:
      if (ControllerCommandHooks.clear_word_list)
        ControllerCommandHooks.clear_word_list(current_tool_var, (code - cmd::ClearList0) / 2);
      break;
    case cmd::NoAction: break;
    case cmd::Quit:
      if (ControllerCommandHooks.terminate) ControllerCommandHooks.terminate();
      break;
    case cmd::StopAtEndOfFile: stop(1, "_VXStoppingAtEOF"); break;
    case cmd::StopAsap: stop(2, "_VXStoppingASAP"); break;
    // The level is set before terminate is called, so whatever the hook runs already sees 3. The
    // two milder stops leave the hook alone.
    case cmd::PanicStop:
      stop(3, "_VXPanicStopAt");
      if (ControllerCommandHooks.terminate) ControllerCommandHooks.terminate();
      break;
    default: break;
  }
}

const std::array<std::string, 7>& StopAtCaptions() {
  // Built on the first call and then kept, so the texts ResStr gives at that moment stay for the
  // whole run.
  static const std::array<std::string, 7> captions = [] {
    std::array<std::string, 7> c;
    c[0] = ResStr("_VXNoLimits");
    const char* units[5] = {"_VXBreakPunctuation", "_VXBreakSentence", "_VXBreakParagraph", "_VXBreakHeading",
                            "_VXBreakSection"};
    for (int i = 0; i < 5; ++i) c[std::size_t(i + 1)] = Format(ResStr("_VXStopAtXBreak"), {ResStr(units[i])});
    c[6] = ResStr("_VXStopAtEndOfText");
    return c;
  }();
  return captions;
}

namespace {

// A quote toggles quoting and is dropped, with no escape for it. The flag any tells an empty
// quoted argument from a mere gap: a "b c" "" gives three arguments, the last one empty, while
// repeated blanks add none.
std::vector<std::string> split_params(const std::string& params) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : params) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

// A directory can pass the X_OK test too, hence the check for a regular file; stat follows
// symbolic links, so a link to a program is accepted.
bool regular_executable(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// Starts file detached (its parent is gone at once, so nothing has to reap it). True when the
// program could be executed.
bool spawn_detached(const std::string& file, const std::vector<std::string>& args) {
  // Everything the child needs is made before fork: it only calls what is safe there.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(file.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipefd[2];
  // Close-on-exec keeps both pipe ends out of the started program.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid_t mid = ::fork();
  if (mid < 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return false;
  }
  if (mid == 0) {
    ::close(pipefd[0]);
    ::setsid();
    pid_t child = 0;
    // This middle process spawns rather than execs, so it is still there to report the result
    // through the pipe before it exits.
    int rc = ::posix_spawn(&child, file.c_str(), nullptr, nullptr, argv.data(), environ);
    char ok = rc == 0 ? 1 : 0;
    (void)!::write(pipefd[1], &ok, 1);
    ::_exit(0);
  }
  ::close(pipefd[1]);
  // Stays 0 unless the middle process writes 1. If that process dies before writing, read meets
  // the end of the pipe and answers 0, which also counts as failure.
  char ok = 0;
  ssize_t n;
  do {
    n = ::read(pipefd[0], &ok, 1);
  } while (n < 0 && errno == EINTR);
  ::close(pipefd[0]);
  // The middle process exits right after its write, so this wait is short and leaves no zombie.
  int status = 0;
  ::waitpid(mid, &status, 0);
  return n == 1 && ok == 1;
}

}  // namespace

bool StartSuiteProgram(TToolNumber tool, const std::string& file, const std::string& params, bool AppendStartNumber,
                       int wait_seconds) {
  if (tool == kToolController && GetShellWnd() != 0) return true;
  if (!regular_executable(file)) return false;
  std::string p = params;
  // Added before the split, so the number becomes an argument of its own: "a b" turns into "a b
  // 7", and empty params into "7".
  if (AppendStartNumber) {
    if (!p.empty()) p += ' ';
    p += std::to_string(kSuiteStartNumber);
  }
  auto start = std::chrono::steady_clock::now();
  if (!spawn_detached(file, split_params(p))) {
    ShowSuiteMessage(TMessageKind::Warning, "Fatal Error", "Can't start \r" + file);
    return false;
  }
  for (;;) {
    // Sampled before the yield, so waiting events get through once even when the controller is
    // ready at the first look.
    bool ready = tool == kToolController && GetVShellInitialised();
    MyYieldProcess();
    if (ready) return true;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    if (seconds > wait_seconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool StartToolOfSuite(TToolNumber tool, const std::string& params, bool AppendStartNumber, bool Elevated) {
  if (tool == kToolController && GetShellWnd() != 0) return true;
  // Tested after the running controller, so an elevated request for that one still answers True.
  if (Elevated) return false;
  return StartSuiteProgram(tool, GetFullToolFilename(tool), params, AppendStartNumber);
}

}  // namespace vx
