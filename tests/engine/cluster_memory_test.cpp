// Running out of memory while the detailed cluster list is built is an error the window can
// report, wherever it happens: never an end of the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine_test_util.h"

using namespace vx;
using namespace vxtest;

namespace {

// The data segment's size now (heap and private writable maps), in KB.
long DataKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmData:", 7) == 0) kb = std::atol(line + 7);
  std::fclose(f);
  return kb;
}

// Ends a child process started afresh for one run: it removes the folders that it made itself
// (its index and its settings), which no destructor removes on the way out.
[[noreturn]] void EndRun(int code, const std::string& base) {
  struct rlimit lim;
  if (getrlimit(RLIMIT_DATA, &lim) == 0) {  // the limit lifted first: the removal needs memory
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_DATA, &lim);
  }
  const std::string mine = std::to_string(::getpid());
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(base).parent_path();
  if (dir.filename().string().rfind("t" + mine + "_", 0) == 0) std::filesystem::remove_all(dir, ec);
  if (const char* home = std::getenv("VX_SUITE_HOME"))
    if (std::filesystem::path(home).filename() == "suite_home_engine_" + mine) std::filesystem::remove_all(home, ec);
  std::_Exit(code);
}

// In a child process: the list of the word with most groups, with the data segment limited to
// what it holds now plus extra_kb. Exits 0 when the list was built, 3 when it failed with an
// error (and anything else, or a signal, when it did not end as it should).
[[noreturn]] void BuildUnderLimit(const std::string& base, long extra_kb) {
  auto h = Phase2(base, 0);
  if (!h) EndRun(10, base);
  h->MainWords->DoASort(bl_frequency, 0x0409);
  const long now = DataKb();
  if (now < 0) EndRun(11, base);
  struct rlimit lim;
  if (getrlimit(RLIMIT_DATA, &lim) != 0) EndRun(12, base);
  lim.rlim_cur = rlim_t(now + extra_kb) << 10;  // the hard limit stays, so that the end can lift it
  if (setrlimit(RLIMIT_DATA, &lim) != 0) EndRun(12, base);
  bool ok = false;
  try {
    ok = h->BuildDetailedClusterlist({0}, true);
  } catch (const std::exception&) {
    EndRun(3, base);
  }
  EndRun(ok ? 0 : 4, base);
}

int built = 0, failed = 0;  // of the runs in the sweep
bool EndedWellOrWithAnError(int status) {
  if (!WIFEXITED(status)) return false;
  built += WEXITSTATUS(status) == 0;
  failed += WEXITSTATUS(status) == 3;
  return WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3;
}

}  // namespace

TEST(ClusterListMemory, RunningOutAnywhereIsAnErrorNotAnEnd) {
  VX_SKIP_UNDER_SANITIZER(
      "the address sanitizer's allocator reserves its memory ahead and ends the program when "
      "the data limit refuses more, where the system's answers the failure");
  // Each run in a process started afresh, so that its heap holds no room freed by earlier tests
  // of this program, which the list could use without growing the data segment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string base = dir.file("synthetic");
  BuildIndex(base, SeededSyntheticCorpus());
  ASSERT_TRUE(Phase0(base, 5));
  ASSERT_TRUE(Phase1(base));
  EXPECT_EXIT(BuildUnderLimit(base, 0), ::testing::ExitedWithCode(3), "");
  // Limits from too little to enough, so that the allocations fail at every stage in turn.
  for (long extra_kb = 32; extra_kb < 12288; extra_kb += 256)
    EXPECT_EXIT(BuildUnderLimit(base, extra_kb), EndedWellOrWithAnError, "") << extra_kb << " KB";
  EXPECT_GT(built, 0);
  EXPECT_GT(failed, 5);
  EXPECT_EXIT(BuildUnderLimit(base, 1 << 20), ::testing::ExitedWithCode(0), "");
}
