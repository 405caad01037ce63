#include "platform/vx_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <unistd.h>

#include "platform/vx_dates.h"
#include "platform/vx_paths.h"

namespace vx {

bool global_keeping_log = false;

namespace {
std::string g_log_filename;
// A copy of the name for the signal-safe writer ("" when too long for it).
char g_log_path_c[4096] = {};
long g_utc_offset_seconds = 0;

// Writes all of `size` bytes (a full disk or an error drops the rest).
void write_all(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= std::size_t(n);
  }
}

void append_line(const std::string& text) {
  if (g_log_filename.empty()) return;
  int fd = OpenOwnFileForAppend(g_log_filename.c_str());
  if (fd < 0) return;
  const std::string line = text + "\r\n";
  write_all(fd, line.data(), line.size());
  ::close(fd);
}

// The log never stops the work it records: a line that cannot be made for lack of memory is
// told on the standard error instead.
void lost_line() { std::fputs("vxbraidlet: a line of the log was lost (out of memory)\n", stderr); }

void put2(char* p, long v) {
  p[0] = char('0' + (v / 10) % 10);
  p[1] = char('0' + v % 10);
}
}  // namespace

void SetLogFilename(const std::string& filename) {
  g_log_filename = filename;
  if (filename.size() < sizeof g_log_path_c) {
    std::memcpy(g_log_path_c, filename.c_str(), filename.size() + 1);
  } else {
    g_log_path_c[0] = 0;
  }
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  g_utc_offset_seconds = tm.tm_gmtoff;
}

std::string GetLogFilename() { return g_log_filename; }

void AddToLogFile(std::string_view line, bool flag) {
  if (!global_keeping_log) return;
  try {
    if (flag) append_line(std::string(line));
    else append_line(TimeToStr() + " " + std::string(line));
  } catch (const std::bad_alloc&) {
    lost_line();
  }
}

void StartNewLogSection() {
  if (!global_keeping_log) return;
  try {
    append_line(std::string(60, '='));
  } catch (const std::bad_alloc&) {
    lost_line();
  }
}

void AddToLogFileSignalSafe(const char* line, bool flag) {
  if (!global_keeping_log || !g_log_path_c[0] || !line) return;
  int fd = OpenOwnFileForAppend(g_log_path_c);
  if (fd < 0) return;
  if (!flag) {
    long s = long(::time(nullptr) + g_utc_offset_seconds) % 86400;
    if (s < 0) s += 86400;
    char t[9] = {0, 0, ':', 0, 0, ':', 0, 0, ' '};
    put2(t, s / 3600);
    put2(t + 3, (s / 60) % 60);
    put2(t + 6, s % 60);
    write_all(fd, t, sizeof t);
  }
  write_all(fd, line, std::strlen(line));
  write_all(fd, "\r\n", 2);
  ::close(fd);
}

}  // namespace vx
