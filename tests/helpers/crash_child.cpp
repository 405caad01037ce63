// Crashes on purpose, for the crash-report tests.
//   crash_child MODE [LOGFILE]
// MODE: segv, abort, fpe, throw, ill. With LOGFILE the suite log is on and goes there.
// The reports go to the user's read/write folder (under $VX_SUITE_HOME in tests).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/vx_log.h"
#include "shell/exception_handling_unit.h"

// Exported (not static), so that the report's stack trace can name it.
[[gnu::noinline, gnu::optimize("no-reorder-blocks-and-partition")]] void crash_deep_inside_a_named_function(
    const char* mode) {
  if (!std::strcmp(mode, "segv")) {
    volatile int* p = reinterpret_cast<volatile int*>(std::strtoul("0", nullptr, 10));
    *p = 42;
  } else if (!std::strcmp(mode, "abort")) {
    std::abort();
  } else if (!std::strcmp(mode, "fpe")) {
    vx::CauseADivisionCrash();
  } else if (!std::strcmp(mode, "throw")) {
    throw std::runtime_error("nobody catches this");
  } else if (!std::strcmp(mode, "ill")) {
    __builtin_trap();
  }
  __asm__ volatile("");  // keeps the call from becoming a jump, so this frame stays on the stack
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  vx::InitExceptionHandlingUnit();
  vx::ConnectCrashReportsToUserFolder();
  if (argc > 2) {
    vx::SetLogFilename(argv[2]);
    vx::global_keeping_log = true;
  }
  std::printf("%s\n", vx::CrashReportFilename().c_str());
  std::fflush(stdout);
  crash_deep_inside_a_named_function(argv[1]);
  return 0;  // not reached for a known mode
}
