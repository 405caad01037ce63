#include "platform/vx_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vx {

bool global_keeping_log = false;

namespace {
std::string g_log_filename;

void append_line(const std::string& text) {
  if (g_log_filename.empty()) return;
  std::FILE* f = std::fopen(g_log_filename.c_str(), "ab");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fwrite("\r\n", 1, 2, f);
  std::fclose(f);
}

std::string time_of_day() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}
}  // namespace

void SetLogFilename(const std::string& filename) { g_log_filename = filename; }
std::string GetLogFilename() { return g_log_filename; }

void AddToLogFile(std::string_view line, bool flag) {
  if (!global_keeping_log) return;
  try {
    if (flag)
      append_line(std::string(line));
    else
      append_line(time_of_day() + " " + std::string(line));
  } catch (...) {
  }
}

void StartNewLogSection() {
  if (!global_keeping_log) return;
  try {
    append_line(std::string(60, '='));
  } catch (...) {
  }
}

}  // namespace vx
