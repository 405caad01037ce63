// The suite log: one plain-text file that every program of the suite appends to while logging
// is switched on.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The logging switch. A line is written only while it is on.
extern bool global_keeping_log;

void SetLogFilename(const std::string& filename);
std::string GetLogFilename();
// Appends one line when logging is on. With flag True the line is written as given; with flag
// False it is preceded by the time of day. Never raises an error to the caller.
void AddToLogFile(std::string_view line, bool flag = false);
// Writes a separator line that starts a new section of the log.
void StartNewLogSection();
// AddToLogFile for code that runs inside a fatal-signal handler: no allocation, no locks, only
// system calls that are safe there. The time of day of a line without flag is taken with the
// time-zone offset known when the log file was last named.
void AddToLogFileSignalSafe(const char* line, bool flag = false);

}  // namespace vx
