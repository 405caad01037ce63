/*
 * Turns a fatal signal or an unhandled exception into a text report and then ends the process.
 * InstallCrashHandler gathers the paths, the module names and the unwinder ahead of time in fixed
 * globals, so that less is left to do inside a handler. on_fatal_signal and on_terminate both go
 * through run_report, which asks the hooks, prints to stderr and has write_report use the first
 * folder that opens; die_with then ends the process. ReportCrash takes the same route but returns.
 * The two handlers set g_in_crash and nothing clears it, so a second fault during their report
 * gets no report of its own.
 */
#include "platform/vx_crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <filesystem>
#include <link.h>
#include <typeinfo>
#include <unistd.h>

#include "platform/vx_paths.h"

namespace vx {

namespace {

// The record given to the hooks points at this object, and open_report reads it anew on each
// attempt, so a hook can change OutputPath before the save or before a retry. It starts zeroed:
// both paths are valid empty strings before installation.
TCrashModuleOptions g_options{};
char g_program_folder[kCrashPathSize] = {};
char g_fallback_folder[kCrashPathSize] = {};  // the user's data folder, known at install
char g_modules[kCrashMaxModules][kCrashModuleNameSize] = {};
int g_module_count = 0;

TCrashNotifyProc g_notify = nullptr;
TCrashActionNotifyProc g_action = nullptr;
TCrashErrorNotifyProc g_error = nullptr;

std::atomic<bool> g_installed{false};
volatile std::sig_atomic_t g_in_crash = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Stack for the signal handler, needed when the fault is an exhausted normal stack. It has to hold
// the path buffer of run_report, the 128 frame pointers of write_report and whatever the hooks
// use.
alignas(16) char g_alt_stack[64 * 1024];

// ---- signal-safe text helpers ---------------------------------------------------------------

std::size_t slen(const char* s) { return s ? std::strlen(s) : 0; }

void put(int fd, const char* s) {
  if (s) (void)!::write(fd, s, slen(s));
}

// Decimal text of v into buf (at least 24 bytes); answers buf.
char* dec(char* buf, long long v) {
  char tmp[24];
  int n = 0;
  bool neg = v < 0;
  // Negating as unsigned keeps the smallest long long defined, which has no positive counterpart.
  unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  // Digits come out lowest first and are reversed below; the test at the end makes 0 print as "0".
  do {
    tmp[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  int k = 0;
  if (neg) buf[k++] = '-';
  while (n) buf[k++] = tmp[--n];
  buf[k] = 0;
  return buf;
}

char* pad2(char* buf, int v) {
  buf[0] = char('0' + (v / 10) % 10);
  buf[1] = char('0' + v % 10);
  buf[2] = 0;
  return buf;
}

// "YYYY-MM-DD HH:MM:SS UTC" without the C library's time functions (they take locks).
void put_utc_time(int fd) {
  // Years are counted from March, so the leap day falls at a year's end. For day 19787: z =
  // 739255, era = 5, doe = 8770, yoe = 24, y = 2024, doy = 4, mp = 0, which gives d = 5 and m = 3,
  // so 2024-03-05. January and February belong to the March year before, hence the final ++y.
  long long t = ::time(nullptr);
  long long days = t / 86400, secs = t % 86400;
  // Civil date from days since 1970-01-01.
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char b[24];
  put(fd, dec(b, y));
  put(fd, "-");
  put(fd, pad2(b, int(m)));
  put(fd, "-");
  put(fd, pad2(b, int(d)));
  put(fd, " ");
  put(fd, pad2(b, int(secs / 3600)));
  put(fd, ":");
  put(fd, pad2(b, int(secs / 60 % 60)));
  put(fd, ":");
  put(fd, pad2(b, int(secs % 60)));
  put(fd, " UTC");
}

// The report's file name: folder + "/" + the program's name with the extension ".elf".
bool report_name(char* out, std::size_t size, const char* folder) {
  if (!folder || !*folder) return false;
  const char* mod = g_options.ModuleFileName;
  const char* base = std::strrchr(mod, '/');
  base = base ? base + 1 : mod;
  std::size_t blen = slen(base);
  const char* dot = std::strrchr(base, '.');
  // A dot in first place is part of the name, not the start of an extension: ".tool" stays whole.
  if (dot && dot != base) blen = std::size_t(dot - base);
  // Before InstallCrashHandler, or when it could not read the program's path, the module name is
  // empty and the report becomes "program.elf".
  if (blen == 0) {
    base = "program";
    blen = 7;
  }
  std::size_t flen = slen(folder);
  bool slash = folder[flen - 1] == '/';
  // Counts the slash if missing, the 4 characters of ".elf" and the terminator. "/tmp" with
  // "/opt/tool.bin" needs 4 + 1 + 4 + 4 + 1 = 14 bytes for "/tmp/tool.elf". A path that does not
  // fit is refused, not cut, so a report cannot land under a shortened name.
  std::size_t need = flen + (slash ? 0 : 1) + blen + 4 + 1;
  if (need > size) return false;
  std::memcpy(out, folder, flen);
  std::size_t k = flen;
  if (!slash) out[k++] = '/';
  std::memcpy(out + k, base, blen);
  k += blen;
  std::memcpy(out + k, ".elf", 5);
  return true;
}

// Tries the chosen folder, then the program's, then the user's. An empty folder or an overlong
// path counts as a failure and moves on to the next. On success used holds the path opened; on
// failure it is an empty string.
int open_report(char* used, std::size_t size) {
  const char* folders[] = {g_options.OutputPath, g_program_folder, g_fallback_folder};
  for (const char* f : folders) {
    if (!report_name(used, size, f)) continue;
    int fd = OpenOwnFileForAppend(used);
    if (fd >= 0) return fd;
  }
  used[0] = 0;
  return -1;
}

bool write_report(const TCrashExceptionRecord& rec, char* used, std::size_t size) {
  int fd = open_report(used, size);
  if (fd < 0) return false;
  char b[24];
  put(fd, "==================== crash report ====================\n");
  put(fd, "Time: ");
  put_utc_time(fd);
  put(fd, "\nProgram: ");
  put(fd, g_options.ModuleFileName);
  put(fd, " (process ");
  put(fd, dec(b, ::getpid()));
  put(fd, ")\n");
  if (rec.Signal) {
    put(fd, "Signal: ");
    put(fd, dec(b, rec.Signal));
    put(fd, "\n");
  }
  put(fd, "Reason: ");
  put(fd, rec.Text ? rec.Text : "unknown");
  put(fd, "\nModules:\n");
  for (int i = 0; i < rec.ModuleCount; ++i) {
    put(fd, "  ");
    put(fd, dec(b, i + 1));
    put(fd, ": ");
    put(fd, rec.ModuleList[i]);
    put(fd, "\n");
  }
  put(fd, "Stack trace:\n");
  void* frames[128];
  // At most 128 frames are kept. The symbols go straight to the descriptor because
  // backtrace_symbols would allocate, and the heap may be what broke.
  int n = ::backtrace(frames, 128);
  ::backtrace_symbols_fd(frames, n, fd);
  put(fd, "\n");
  // EINVAL means that the target cannot be synchronised, as with a pipe, and counts as saved. The
  // result is taken before close, which may change errno.
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// Without a hook, or with one that leaves execute alone, the action goes ahead. For the Shown,
// Saved and Quit notices run_report ignores the answer.
bool notify_action(TCrashExceptionRecord& rec, int action) {
  bool execute = true;
  if (g_action) g_action(rec, action, execute);
  return execute;
}

bool notify_error(TCrashExceptionRecord& rec, int action) {
  bool retry = false;
  if (g_error) g_error(rec, action, retry);
  return retry;
}

// Returns literals, so a handler gets its text without allocating and the pointer stays valid.
const char* signal_text(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV: invalid memory access";
    case SIGABRT: return "SIGABRT: the program was aborted";
    case SIGBUS: return "SIGBUS: bus error";
    case SIGFPE: return "SIGFPE: arithmetic error (division by zero)";
    case SIGILL: return "SIGILL: illegal instruction";
    default: return "fatal signal";
  }
}

bool run_report(int signal, const char* text, bool quitting) {
  TCrashExceptionRecord rec{signal, text, g_module_count, g_modules, &g_options};
  bool handled = true;
  if (g_notify) g_notify(rec, handled);
  // A hook that clears handled stops the report before anything is shown or saved. The signal and
  // terminate handlers still end the process afterwards.
  if (!handled) return false;

  if (notify_action(rec, kCrashActionShow)) {
    put(2, "\n");
    put(2, g_options.ModuleFileName);
    put(2, ": ");
    put(2, text ? text : "fatal error");
    put(2, "\n");
    notify_action(rec, kCrashActionShown);
  }
  bool saved = false;
  if (notify_action(rec, kCrashActionSave)) {
    char used[kCrashPathSize + 64];
    // Two attempts at most. The error hook hears of each failure, but its answer after the second
    // cannot start a third; with no hook set, the first failure is final.
    for (int attempt = 0; attempt < 2 && !saved; ++attempt) {
      saved = write_report(rec, used, sizeof used);
      if (!saved && !notify_error(rec, kCrashActionSave)) break;
    }
    if (saved) {
      put(2, "Crash report saved in ");
      put(2, used);
      put(2, "\n");
      notify_action(rec, kCrashActionSaved);
    }
  }
  if (quitting) notify_action(rec, kCrashActionQuit);
  return saved;
}

// The default action is restored first so that raise does not enter on_fatal_signal again, and the
// signal is unblocked because it is blocked while its own handler runs. The parent process then
// sees a death by that signal; _exit is the fallback, with 139 for signal 11.
void die_with(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, sig);
  ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
  if (g_in_crash) die_with(sig);  // a crash inside the report: give up at once
  g_in_crash = 1;
  run_report(sig, signal_text(sig), true);
  die_with(sig);
}

void on_terminate() {
  // Normal context: the exception's text may be taken with ordinary calls.
  static char text[1024];
  std::string t = "Unhandled exception";
  if (std::exception_ptr e = std::current_exception()) {
    // The type's name is asked for separately because what() does not carry it. A
    // std::runtime_error("disk full") gives "Unhandled exception std::runtime_error: disk full";
    // if demangling fails, the raw name is used.
    if (std::type_info* ti = abi::__cxa_current_exception_type()) {
      int status = 0;
      char* dm = abi::__cxa_demangle(ti->name(), nullptr, nullptr, &status);
      t += std::string(" ") + (status == 0 && dm ? dm : ti->name());
      std::free(dm);
    }
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      t += std::string(": ") + ex.what();
    } catch (...) {  // the report is being made: a type outside std::exception has no text
      t += " (no message)";
    }
  } else {
    t = "std::terminate called without an exception";
  }
  CopyCrashText(text, sizeof text, t.c_str());
  // An exception that escapes while a handler is reporting arrives here too; the test keeps it
  // from starting a second report.
  if (!g_in_crash) {
    g_in_crash = 1;
    run_report(0, text, true);
  }
  die_with(SIGABRT);
}

// Callback of dl_iterate_phdr: a nonzero answer ends the walk, here once the table is full, and 0
// asks for the next module.
int collect_module(dl_phdr_info* info, std::size_t, void*) {
  if (g_module_count >= kCrashMaxModules) return 1;
  const char* name = info->dlpi_name;
  if (!name || !*name) return 0;  // the program itself is entered first, by its path
  CopyCrashText(g_modules[g_module_count++], kCrashModuleNameSize, name);
  return 0;
}

// Takes a snapshot at installation; libraries loaded later are not in the report's list. The
// program goes in first, so it keeps its place even if the table fills up.
void collect_modules() {
  g_module_count = 0;
  CopyCrashText(g_modules[g_module_count++], kCrashModuleNameSize, g_options.ModuleFileName);
  dl_iterate_phdr(collect_module, nullptr);
}

}  // namespace

// Cuts text that does not fit: "abcdef" into 5 bytes becomes "abcd". A null src gives an empty
// string.
void CopyCrashText(char* dest, std::size_t size, const char* src) {
  if (!dest || size == 0) return;
  std::size_t n = 0;
  if (src)
    while (n + 1 < size && src[n]) {
      dest[n] = src[n];
      ++n;
    }
  dest[n] = 0;
}

TCrashModuleOptions& CurrentCrashOptions() { return g_options; }

void SetCrashOutputPath(const std::string& folder) {
  CopyCrashText(g_options.OutputPath, kCrashPathSize, folder.c_str());
}

std::string CrashOutputPath() { return g_options.OutputPath; }

// Looks at the output folder alone, not at the two folders that open_report falls back to. Empty
// when no folder is set or the path is too long.
std::string CrashReportFilename() {
  char b[kCrashPathSize + 64];
  return report_name(b, sizeof b, g_options.OutputPath) ? std::string(b) : std::string();
}

void SetCrashNotifiers(TCrashNotifyProc notify, TCrashActionNotifyProc action, TCrashErrorNotifyProc error) {
  g_notify = notify;
  g_action = action;
  g_error = error;
}

void InstallCrashHandler() {
  if (g_installed.exchange(true)) return;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    CopyCrashText(g_options.ModuleFileName, kCrashPathSize, exe.c_str());
    CopyCrashText(g_program_folder, kCrashPathSize, exe.parent_path().c_str());
    // A folder set before installation is kept.
    if (!g_options.OutputPath[0]) CopyCrashText(g_options.OutputPath, kCrashPathSize, g_program_folder);
  }
  try {
    CopyCrashText(g_fallback_folder, kCrashPathSize, UserReadWriteFolder().c_str());
  } catch (const std::exception&) {
    g_fallback_folder[0] = 0;  // no user folder: the reports go to the output folder alone
  }
  collect_modules();
  // The first backtrace loads the unwinder; do it now rather than inside a handler.
  void* warm[4];
  ::backtrace(warm, 4);

  // The alternate stack is registered for the calling thread before the handlers that ask for it
  // through SA_ONSTACK.
  stack_t ss{};
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int s : kFatalSignals) ::sigaction(s, &sa, nullptr);
  std::set_terminate(on_terminate);
}

// Leaves g_in_crash alone, so it can be called repeatedly and a real crash during it still gets
// its own report.
bool ReportCrash(int signal, const char* text) { return run_report(signal, text, false); }

// The division is the fault asked for: the undefined-behaviour sanitizer lets it reach the
// processor, which raises SIGFPE for the reporter.
__attribute__((no_sanitize("undefined"))) void CauseADivisionCrash() {
  // volatile keeps the compiler from working out or dropping the division.
  volatile int zero = 0;
  volatile int one = 1;
  volatile int r = one / zero;
  (void)r;
}

}  // namespace vx
