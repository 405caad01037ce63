// The command-line tool that runs the cluster computation and the moving window on an index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "index/index_test_util.h"
#include "index/moving_window.h"

namespace {

// Holds one finished run of the tool. The status is the exit code, or -1 when the process did not
// exit normally, so a crash can't pass for one of the codes expected below.
struct ToolRun {
  int status;
  std::string out, err;
};

// Runs the tool through the shell and waits for it. The args string is pasted into the command
// line as it is, so blanks separate arguments. Both streams go to fixed files in dir, which the
// next run overwrites; the result therefore carries their text.
ToolRun run_tool(const vxtest::TempDir& dir, const std::string& args) {
  const std::string tool = std::string(VX_BINARY_DIR) + "/tools/vx_index_analyses";
  const std::string out = dir.file("stdout"), err = dir.file("stderr");
  const int rc = std::system((tool + " " + args + " >" + out + " 2>" + err).c_str());
  auto text = [](const std::string& f) {
    auto b = vxtest::ReadAll(f);
    return std::string(b.begin(), b.end());
  };
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text(out), text(err)};
}

}  // namespace

TEST(AnalysesTool, ClustersWindowAndPlotData) {
  vxtest::TempDir dir;
  vx::TVXBaseHolder holder;
  const std::string base = dir.file("idx");
  vxtest::BuildIndex(base, {vxtest::ParseText("the cat sat/3 the cat ran"), vxtest::ParseText("a cat sat")}, holder);

  ToolRun r = run_tool(dir, "clusters --min 2 --max 2 --stop-at 2 --out " + dir.file("c.txt") + " " + base);
  ASSERT_EQ(r.status, 0) << r.err;
  auto bytes = vxtest::ReadAll(dir.file("c.txt"));
  // Each row is frequency, number of texts, words. "cat sat" occurs once in each text, hence 2 and
  // 2; "the cat" twice in the first text, hence 2 and 1. "sat the" is missing because the flag 3
  // on "sat" ends a sentence.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "2\t2\tcat sat\n2\t1\tthe cat\n1\t1\ta cat\n1\t1\tcat ran\n");
  r = run_tool(dir, "clusters --min 2 --max 3 --word ran " + base);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\t1\tcat ran\n1\t1\tthe cat ran\n");

  r = run_tool(dir, "window --size 3 --runs 2 --out " + dir.file("mw") + " " + base);
  ASSERT_EQ(r.status, 0) << r.err;
  // Nine tokens are the six of the first text plus the three of the second.
  EXPECT_NE(r.out.find("runs 2 window 3 tokens 9"), std::string::npos) << r.out;
  vx::TMovingWindowPlotDataHolder p(0, 0);
  p.ReadPlotDataFromFile(dir.file("mw.plot"));
  EXPECT_EQ(p.PlannedRuns, 2);
  EXPECT_GT(vxtest::ReadAll(dir.file("mw.txt")).size(), 100u);
  r = run_tool(dir, "plot " + dir.file("mw.plot"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("runs 2 window 3 tokens 9"), std::string::npos) << r.out;

  // Bad numbers and damaged files: a message, no crash.
  for (const char* args :
       {"clusters --min 0", "clusters --max 200", "window --size -4 --out x", "window --runs 1x --out x"}) {
    r = run_tool(dir, std::string(args) + " " + base);
    // Status 2 stands for a bad argument, status 1 for a file that can't be used, as with the cut
    // plot below.
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("is not a whole number from"), std::string::npos) << args << ": " << r.err;
  }
  vxtest::WriteAll(dir.file("cut.plot"), std::vector<std::uint8_t>(10, 0));
  r = run_tool(dir, "plot " + dir.file("cut.plot"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cut.plot: it ends before"), std::string::npos) << r.err;
}
