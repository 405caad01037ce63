// The crash reporter: catches fatal signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) and
// exceptions that nobody handles (std::terminate), and writes a plain-text crash report with
// a stack trace into its output folder, named after the program with the extension ".elf".
//
// Around a crash it calls three notification hooks: one when the crash is noticed, one before
// each action it takes (show, save, quit) and one when an action fails. The hooks run inside
// the signal handler: they may only use the fixed buffers of the records they are given and
// signal-safe calls (AddToLogFileSignalSafe, CopyCrashText).
#pragma once

#include <cstddef>
#include <string>

namespace vx {

inline constexpr std::size_t kCrashPathSize = 1024;
inline constexpr int kCrashMaxModules = 64;
inline constexpr std::size_t kCrashModuleNameSize = 256;

// The options of the running module that the tool may change.
struct TCrashModuleOptions {
  char OutputPath[kCrashPathSize];      // folder of the crash reports
  char ModuleFileName[kCrashPathSize];  // the program's file
};

// What the reporter knows of one crash.
struct TCrashExceptionRecord {
  int Signal;        // the signal, or 0 for an unhandled exception
  const char* Text;  // what happened, e.g. "SIGSEGV: segmentation fault"
  int ModuleCount;   // the loaded modules (program first)
  const char (*ModuleList)[kCrashModuleNameSize];
  TCrashModuleOptions* CurrentModuleOptions;
};

// Actions of the reporter, in the order it takes them.
enum TCrashAction : int {
  kCrashActionShow = 0,  // telling the user (a line on stderr)
  kCrashActionShown = 1,
  kCrashActionSave = 2,  // writing the report
  kCrashActionSaved = 3,
  kCrashActionSendEmail = 4,  // never taken here
  kCrashActionEmailSent = 5,
  kCrashActionQuit = 8,
};

using TCrashNotifyProc = void (*)(TCrashExceptionRecord& record, bool& handled);
using TCrashActionNotifyProc = void (*)(TCrashExceptionRecord& record, int action, bool& execute);
using TCrashErrorNotifyProc = void (*)(TCrashExceptionRecord& record, int action, bool& retry);

// The module options in force (OutputPath starts as the program's folder).
TCrashModuleOptions& CurrentCrashOptions();
// Sets the output folder (normal context only).
void SetCrashOutputPath(const std::string& folder);
std::string CrashOutputPath();
// The full name of the report the reporter would write now.
std::string CrashReportFilename();

// Installs the signal handlers and the terminate handler (once; later calls do nothing).
void InstallCrashHandler();
// Installs the three hooks (any may be null).
void SetCrashNotifiers(TCrashNotifyProc notify, TCrashActionNotifyProc action, TCrashErrorNotifyProc error);

// Reports a crash as the handlers do and answers whether the report was saved; the program
// goes on (used by the handlers and by tests of the hooks).
bool ReportCrash(int signal, const char* text);

// Copies text into a fixed buffer, always terminated (signal-safe).
void CopyCrashText(char* dest, std::size_t size, const char* src);

// A division by zero on request, for trying the reporter.
void CauseADivisionCrash();

}  // namespace vx
