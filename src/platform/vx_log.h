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

}  // namespace vx
