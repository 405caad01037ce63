/*
 * Measures whole milliseconds on a steady clock, which changes of the system time don't move, from
 * one shared start point; until StartTiming runs, that point is the program's start-up.
 */
#include "platform/vx_timing.h"

#include <chrono>

namespace vx {

std::array<std::int64_t, kListKindCount> Global_process_times{};

namespace {
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
}

void StartTiming() { g_start = std::chrono::steady_clock::now(); }

std::int64_t ElapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
}

std::int64_t StopTiming(TVendraxilList list) {
  std::int64_t ms = ElapsedMs();
  if (list < kListKindCount) Global_process_times[list] = ms;
  return ms;
}

TDecodedTime DecodeTime(std::int64_t ms) {
  if (ms < 0) ms = 0;
  TDecodedTime t{};
  // For example, 3723004 ms gives 1 h, 2 min, 3 s and 4 ms.
  t.milliseconds = int(ms % 1000);
  std::int64_t s = ms / 1000;
  t.seconds = int(s % 60);
  t.minutes = int((s / 60) % 60);
  t.hours = s / 3600;
  return t;
}

}  // namespace vx
