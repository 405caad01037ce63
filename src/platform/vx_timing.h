// The suite's process timer: how long the making of a list took, kept per list kind for the
// notes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vx_defs.h"

namespace vx {

// Milliseconds each list kind took the last time it was timed.
extern std::array<std::int64_t, kListKindCount> Global_process_times;

// Starts the timer (again).
void StartTiming();
// Milliseconds since StartTiming.
std::int64_t ElapsedMs();
// Stores the time since StartTiming as the time of the list kind; answers it.
std::int64_t StopTiming(TVendraxilList list);

// A span of milliseconds in hours (not wrapped at a day), minutes, seconds, milliseconds.
struct TDecodedTime {
  std::int64_t hours;
  int minutes, seconds, milliseconds;
};
TDecodedTime DecodeTime(std::int64_t ms);

}  // namespace vx
