/*
 * The crash reporter is tied to the suite log here: start-up installs it and registers three
 * hooks, which it calls later with a record of the crash. The hooks may run inside a signal
 * handler, where allocating memory is not allowed, so they use only fixed buffers and the
 * signal-safe log call. ConnectCrashReportsToUserFolder later redirects the reports from the
 * program's folder to the user's. global_keeping_log decides whether the hooks and NoteProcessStep
 * write to the log.
 */
#include "shell/exception_handling_unit.h"

#include <cstring>
#include <filesystem>

#include "platform/tarnbuf.h"
#include "platform/vx_log.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

bool g_initialised = false;
// The user folder, kept as a fixed buffer so that the hooks can read it inside a handler.
char g_user_folder[kCrashPathSize] = {};
TProcessStep g_last_step;

// Appends src to a fixed buffer of `size` bytes (always terminated).
void append(char* buf, std::size_t size, const char* src) {
  std::size_t n = std::strlen(buf);
  // With room left only for the terminator, nothing is added; long lines are cut, not overrun.
  if (n + 1 >= size) return;
  CopyCrashText(buf + n, size - n, src);
}

void append_number(char* buf, std::size_t size, int v) {
  char tmp[16];
  int n = 0;
  unsigned u = v < 0 ? 0u : unsigned(v);
  // Digits come out lowest first, 120 as '0', '2', '1', and are reversed below. The loop runs at
  // least once so that 0 gives "0"; a negative number is also written as 0.
  do {
    tmp[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  char out[16];
  int k = 0;
  while (n) out[k++] = tmp[--n];
  out[k] = 0;
  append(buf, size, out);
}

void log_line(const char* line) { AddToLogFileSignalSafe(line, true); }

}  // namespace

void InitExceptionHandlingUnit() {
  if (g_initialised) return;
  g_initialised = true;
  InstallCrashHandler();
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) SetCrashOutputPath(exe.parent_path().string());
  SetCrashNotifiers(ExceptionNotify, ExceptionActionNotify, ExceptionErrorNotify);
}

void FinalizeExceptionHandlingUnit() {
  AddToLogFile("quitting exception_handling_unit\r\n" + std::string(50, '*'), true);
  // g_initialised stays set, so a later InitExceptionHandlingUnit does nothing.
  g_user_folder[0] = 0;
}

void ApplyLoggingFromSettings() {
  std::string name = GetTheLogFilename();
  SetLogFilename(name);
  std::error_code ec;
  // With the error code, a path that cannot be examined turns logging off instead of throwing.
  global_keeping_log = GetLogging() && !name.empty() && std::filesystem::exists(name, ec);
}

void NoteProcessStep(const std::string& activity, const std::string& where) {
  if (global_keeping_log) AddToLogFile(Format("%s: %s", {activity, where}));
  // Kept even when logging is off. The step holds std::string members, so the hooks must not copy
  // it.
  g_last_step = {activity, where};
}

TProcessStep LastProcessStep() { return g_last_step; }

void SetCrashUserFolder(const std::string& folder) { CopyCrashText(g_user_folder, kCrashPathSize, folder.c_str()); }

std::string CrashUserFolder() { return g_user_folder; }

void ConnectCrashReportsToUserFolder() {
  std::string folder = GetUserReadWriteFolder();
  // Both are needed: ExceptionNotify copies the user folder over the output path at each crash, so
  // setting the reporter's path alone would not last.
  SetCrashOutputPath(folder);
  SetCrashUserFolder(folder);
}

void ExceptionNotify(TCrashExceptionRecord& record, bool& handled) {
  // Done before the logging test, so the report folder is set with logging off as well.
  if (record.CurrentModuleOptions)
    CopyCrashText(record.CurrentModuleOptions->OutputPath, kCrashPathSize, g_user_folder);
  if (global_keeping_log) {
    log_line("Vendraxil Error noticed");
    // The 32 extra bytes hold the 13 characters of the prefix beside a full-length path.
    char line[kCrashPathSize + 32] = "Outputpath = ";
    append(line, sizeof line, g_user_folder);
    log_line(line);
  }
  handled = true;
}

void ExceptionActionNotify(TCrashExceptionRecord& record, int action, bool& execute) {
  // Set before the early return, so that the reporter's action goes ahead when nothing is logged.
  execute = true;
  if (!global_keeping_log) return;
  switch (action) {
    case kCrashActionShow:
      for (int i = 0; i < record.ModuleCount && record.ModuleList; ++i) {
        char line[kCrashModuleNameSize + 32] = "Module ";
        append_number(line, sizeof line, i + 1);
        append(line, sizeof line, ": ");
        append(line, sizeof line, record.ModuleList[i]);
        log_line(line);
      }
      log_line("Showing error");
      break;
    case kCrashActionShown: log_line("finished showing"); break;
    case kCrashActionSave: {
      // With output path "/home/u" and module "/opt/tool.bin" the line ends in "/home/u/tool.elf".
      // Without module options only the prefix is logged.
      char line[3 * kCrashPathSize] = "Saving error in ";
      const TCrashModuleOptions* o = record.CurrentModuleOptions;
      if (o) {
        append(line, sizeof line, o->OutputPath);
        std::size_t n = std::strlen(o->OutputPath);
        // The test for n == 0 must come first, since n - 1 would otherwise index before the
        // buffer.
        if (n == 0 || o->OutputPath[n - 1] != '/') append(line, sizeof line, "/");
        // The module's file name, name part only, with its extension changed to ".elf".
        const char* base = std::strrchr(o->ModuleFileName, '/');
        base = base ? base + 1 : o->ModuleFileName;
        char name[kCrashPathSize];
        CopyCrashText(name, sizeof name, base);
        char* dot = std::strrchr(name, '.');
        // A dot in first place is part of the name and not an extension: ".tool" becomes
        // ".tool.elf".
        if (dot && dot != name) *dot = 0;
        append(line, sizeof line, name);
        append(line, sizeof line, ".elf");
      }
      log_line(line);
      break;
    }
    case kCrashActionSaved: log_line("Saved"); break;
    case kCrashActionSendEmail: log_line("Sending email"); break;
    case kCrashActionEmailSent: log_line("Sent email"); break;
    case kCrashActionQuit: log_line("Quitting"); break;
    default: break;
  }
}

void ExceptionErrorNotify(TCrashExceptionRecord&, int action, bool&) {
  if (!global_keeping_log) return;
  const char* text = nullptr;
  switch (action) {
    case 0: text = "Failed to show"; break;
    case 1: text = "Failed to complete showing"; break;
    case 2: text = "Failed to save"; break;
    case 3: text = "Failed to complete save"; break;
    case 4: text = "Failed to send"; break;
    case 5: text = "Failed to complete send"; break;
    case 8: text = "Failed to quit"; break;
    default: break;
  }
  // Written for codes without a text too, such as 6 and 7, so the failure still leaves a mark. The
  // retry flag is never touched and keeps the caller's value.
  AddToLogFileSignalSafe("***", false);
  if (text) log_line(text);
}

}  // namespace vx
