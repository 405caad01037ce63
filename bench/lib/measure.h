// Time and memory of the benchmark's steps: a monotonic stopwatch with processor time, the process's resident and
// peak resident memory from /proc/self/status, a reset of the peak (so that one process can
// measure several steps in turn), and a child process run with its wall time and peak memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vxbench {

// User and system time of this whole process (all its threads) so far, in seconds.
double ProcessCpuSeconds();

// Wall time, and the process's processor time over the same stretch (which exceeds the wall
// time when threads work in parallel).
class TStopwatch {
 public:
  TStopwatch() : t0_(std::chrono::steady_clock::now()), cpu0_(ProcessCpuSeconds()) {}
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count(); }
  double CpuSeconds() const { return ProcessCpuSeconds() - cpu0_; }
  void Restart() {
    t0_ = std::chrono::steady_clock::now();
    cpu0_ = ProcessCpuSeconds();
  }

 private:
  std::chrono::steady_clock::time_point t0_;
  double cpu0_;
};

// VmRSS and VmHWM of this process in kB (-1 when unreadable).
std::int64_t CurrentRssKb();
std::int64_t PeakRssKb();
// Sets the peak to the current resident size (writes "5" to /proc/self/clear_refs). False when
// the kernel refuses; the peak then still counts from the start of the process.
bool ResetPeakRss();

struct TChildRun {
  int exit_code = -1;        // the exit status, or 128 + signal
  double seconds = 0;        // wall time from fork to exit
  double cpu_seconds = 0;    // the child's user and system time, all its threads
  std::int64_t peak_kb = 0;  // the child's largest resident size (ru_maxrss)
};

// Runs argv[0] (searched in PATH) with its arguments, stdout and stderr inherited, and waits.
TChildRun RunChild(const std::vector<std::string>& argv);

}  // namespace vxbench
