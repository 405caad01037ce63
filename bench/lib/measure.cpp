/*
 * Takes the process's own times from getrusage and its memory from /proc/self/status, and runs a
 * child whose figures come from wait4. To get the peak of one step, call ResetPeakRss before it
 * and PeakRssKb after it.
 */
#include "lib/measure.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vxbench {

namespace {
std::int64_t status_field_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t klen = std::strlen(key);
  // The colon must follow the key, so a longer field name does not match; from "VmRSS:   5120 kB"
  // strtoll skips the blanks and gives 5120.
  while (std::getline(in, line))
    if (line.compare(0, klen, key) == 0 && line.size() > klen && line[klen] == ':')
      return std::strtoll(line.c_str() + klen + 1, nullptr, 10);
  return -1;
}
}  // namespace

double ProcessCpuSeconds() {
  rusage u{};
  if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
  auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

std::int64_t CurrentRssKb() { return status_field_kb("VmRSS"); }
std::int64_t PeakRssKb() { return status_field_kb("VmHWM"); }

bool ResetPeakRss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  bool ok = std::fputs("5", f) >= 0;
  // fclose stands first so that it runs even after a failed fputs; a refused write may show only
  // when it flushes.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

TChildRun RunChild(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Text already buffered goes out ahead of the child's output.
  std::fflush(nullptr);
  TStopwatch sw;
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::execvp(args[0], args.data());
    // Reached only when execvp fails; _exit then skips the exit handlers inherited from the
    // parent.
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  struct rusage ru {};
  while (::wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
  }
  TChildRun r;
  r.seconds = sw.Seconds();
  r.peak_kb = ru.ru_maxrss;
  r.cpu_seconds = double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6 + double(ru.ru_stime.tv_sec) +
                  double(ru.ru_stime.tv_usec) / 1e6;
  // A child killed by signal 9 gives 137.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace vxbench
