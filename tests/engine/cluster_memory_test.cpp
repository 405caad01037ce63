// Running out of memory while the detailed cluster list is built is an error the window can
// report, wherever it happens: never an end of the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// In a child process: the list of the word with most groups, with the data segment limited to
// what it holds now plus extra_kb. Exits 0 when the list was built, 3 when it failed with an
// error (and anything else, or a signal, when it did not end as it should).
[[noreturn]] void BuildUnderLimit(const std::string& base, long extra_kb) {
  auto h = Phase2(base, 0);
  if (!h) std::_Exit(10);
  h->MainWords->DoASort(bl_frequency, 0x0409);
  const long now = DataKb();
  if (now < 0) std::_Exit(11);
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = rlim_t(now + extra_kb) << 10;
  if (setrlimit(RLIMIT_DATA, &lim) != 0) std::_Exit(12);
  try {
    const bool ok = h->BuildDetailedClusterlist({0}, true);
    std::_Exit(ok ? 0 : 4);
  } catch (const std::exception&) {
    std::_Exit(3);
  }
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
  // Each run in a process started afresh, so that its heap holds no room freed by earlier tests
  // of this program, which the list could use without growing the data segment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string base = dir.file("synthetic");
  BuildIndex(base, SeededSyntheticCorpus());
  ASSERT_TRUE(Phase0(base, 5));
  ASSERT_TRUE(Phase1(base, 5));
  EXPECT_EXIT(BuildUnderLimit(base, 0), ::testing::ExitedWithCode(3), "");
  // Limits from too little to enough, so that the allocations fail at every stage in turn.
  for (long extra_kb = 32; extra_kb < 12288; extra_kb += 256)
    EXPECT_EXIT(BuildUnderLimit(base, extra_kb), EndedWellOrWithAnError, "") << extra_kb << " KB";
  EXPECT_GT(built, 0);
  EXPECT_GT(failed, 5);
  EXPECT_EXIT(BuildUnderLimit(base, 1 << 20), ::testing::ExitedWithCode(0), "");
}
