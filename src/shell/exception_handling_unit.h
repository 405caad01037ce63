// The tool's side of the suite log and of the crash reporter: when logging is on, the
// process-step note of the index code, where crash reports go, and the three crash hooks with
// the log lines they write.
#pragma once

#include <string>

#include "platform/vx_crash.h"

namespace vx {

// Unit start: the crash reports go to the program's folder, the crash reporter is installed
// and the three hooks are set. Runs first of the shell's units; later calls do nothing.
void InitExceptionHandlingUnit();
// Unit end: writes its closing line to the log and clears the user folder.
void FinalizeExceptionHandlingUnit();

// Logging from the shared settings: the log file := GetTheLogFilename; logging is on only when
// GetLogging is True, the name is not empty and the file exists.
void ApplyLoggingFromSettings();

// When logging, writes "activity: where"; keeps both as the last process step.
void NoteProcessStep(const std::string& activity, const std::string& where);
struct TProcessStep {
  std::string activity;
  std::string where;
};
TProcessStep LastProcessStep();

// The folder crash reports go to once the main window has connected (the user's read/write
// folder); every crash first sets the reporter's output folder to it.
void SetCrashUserFolder(const std::string& folder);
std::string CrashUserFolder();
// The connection step: output folder and user folder := the user's read/write folder.
void ConnectCrashReportsToUserFolder();

// The three hooks (signal-safe; public for tests).
void ExceptionNotify(TCrashExceptionRecord& record, bool& handled);
void ExceptionActionNotify(TCrashExceptionRecord& record, int action, bool& execute);
void ExceptionErrorNotify(TCrashExceptionRecord& record, int action, bool& retry);

}  // namespace vx
