// The numeric options of the command-line programs: read whole and within their range, or a
// usage message and exit code 2.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "shell/tool_options.h"

using namespace vx;

namespace {

// The message of the usage error a parse raises, or "" when it takes the value.
template <typename F>
std::string Refusal(F&& f) {
  // Only the usage error is caught; another exception type passes through and fails the test
  // instead of counting as a refusal.
  try {
    f();
  } catch (const EToolUsageError& e) {
    return e.what();
  }
  return "";
}

// Runs a program of the build with arguments; its exit code and what it wrote.
struct TRun {
  // Stays -1 when the command cannot be started, and is set to -1 when it does not exit normally,
  // so neither case can pass for the expected 2.
  int code = -1;
  std::string output;
};
TRun RunProgram(const std::string& program, const std::string& args) {
  TRun r;
  // The quotes keep a program path with blanks in one piece, while args is left for the shell to
  // split. Error output joins the captured text, and the empty input keeps a program from waiting
  // at the terminal.
  const std::string cmd = "'" + program + "' " + args + " 2>&1 </dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = ::pclose(p);
  // pclose returns a wait status, not the exit code itself, which has to be taken out of it.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

TEST(ToolOptions, WholeNumbersInRangeOnly) {
  EXPECT_EQ(ParseWholeOption("--span", "5", 1, 101), 5);
  // A single plus sign is allowed and both ends of the range belong to it: 101 passes here, 102 is
  // refused below.
  EXPECT_EQ(ParseWholeOption("--span", "+101", 1, 101), 101);
  EXPECT_EQ(ParseWholeOption("--n", "-2147483648", INT32_MIN, 0), INT32_MIN);
  EXPECT_EQ(ParseUnsignedOption("--seed", "18446744073709551615", UINT64_MAX), UINT64_MAX);
  EXPECT_DOUBLE_EQ(ParseRealOption("--exponent", "1.25", 0, 10), 1.25);
  // Each entry pairs a name for the failure message with a call that must raise the usage error.
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"abc", [] { ParseWholeOption("--span", "abc", 1, 101); }},
      {"empty", [] { ParseWholeOption("--span", "", 1, 101); }},
      {"trailing letters", [] { ParseWholeOption("--span", "5x", 1, 101); }},
      {"a blank before", [] { ParseWholeOption("--span", " 5", 1, 101); }},
      {"two signs", [] { ParseWholeOption("--span", "+-5", 1, 101); }},
      {"above the range", [] { ParseWholeOption("--span", "102", 1, 101); }},
      {"below the range", [] { ParseWholeOption("--span", "0", 1, 101); }},
      {"past 64 bits", [] { ParseWholeOption("--tokens", "99999999999999999999", 1, 2147483646); }},
      {"negative unsigned", [] { ParseUnsignedOption("--seed", "-1", UINT64_MAX); }},
      {"past 64 bits unsigned", [] { ParseUnsignedOption("--seed", "18446744073709551616", UINT64_MAX); }},
      {"not a number", [] { ParseRealOption("--exponent", "nan", 0, 10); }},
      {"infinite", [] { ParseRealOption("--exponent", "inf", 0, 10); }},
      {"real above", [] { ParseRealOption("--exponent", "10.5", 0, 10); }},
      {"real with letters", [] { ParseRealOption("--exponent", "1e", 0, 10); }},
  };
  for (const auto& [name, f] : refused) EXPECT_NE(Refusal(f), "") << name;
  // The full wording is fixed once: the option, the value as typed in quotes, and the accepted
  // range.
  EXPECT_EQ(Refusal([] { ParseWholeOption("--span", "abc", 1, 101); }),
            "--span: \"abc\" is not a whole number from 1 to 101");
  TToolArgs args(std::vector<std::string>{"--span"});
  // Next steps onto "--span"; nothing follows it, so Whole has no value to read.
  ASSERT_TRUE(args.Next());
  EXPECT_EQ(Refusal([&] { args.Whole<int>(1, 101); }), "--span needs a value");
}

// Every numeric option of every program, given a value it cannot take: a usage message naming
// the option, exit code 2, and nothing done (no allocation of the size asked for, no crash).
TEST(ToolOptions, ProgramsRefuseBadValuesWithAUsageMessage) {
  namespace fs = std::filesystem;
  const fs::path bin(VX_BINARY_DIR);
  // This folder must not exist beforehand: the last check takes its absence as proof that no
  // refused run created anything.
  const std::string folder = (bin / "test-scratch" / "no-such-corpus").string();
  struct Row {
    const char* program;
    std::string args;
    const char* option;
  };
  // The third column is the name the message must contain. For values given by position that is
  // their placeholder, such as BYTES, since they have no option name.
  const Row rows[] = {
      {"tools/vx_index_pairs", "--span abc x", "--span"},
      {"tools/vx_index_pairs", "--span 0 x", "--span"},
      {"tools/vx_index_pairs", "--stop-at 300 x", "--stop-at"},
      {"tools/vx_index_pairs", "x --span", "--span"},
      {"bench/vx_zipf_corpus", folder + " --text-tokens -2147483649", "--text-tokens"},
      {"bench/vx_zipf_corpus", folder + " --tokens 12abc", "--tokens"},
      {"bench/vx_zipf_corpus", folder + " --types 0", "--types"},
      {"bench/vx_zipf_corpus", folder + " --seed -1", "--seed"},
      {"bench/vx_zipf_corpus", folder + " --exponent 1e999", "--exponent"},
      {"bench/vx_bench", "phase0 x --span 500", "--span"},
      {"bench/vx_bench", "show x --words many", "--words"},
      {"bench/vx_bench", "show x --from -3", "--from"},
      {"bench/vx_bench", "phase0 x --min-joint 1.5", "--min-joint"},
      {"bench/vx_bench", "show x --memory-limit-mb 99999999999", "--memory-limit-mb"},
      {"bench/vx_bench", "write -5 " + folder, "BYTES"},
      {"bench/vx_bench", "write1 10 x " + folder, "INDEX_BYTES"},
  };
  for (const Row& r : rows) {
    const std::string program = (bin / r.program).string();
    // The skip leaves the whole test, so one program that is not built also drops the remaining
    // rows and the folder check after the loop.
    if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
    const TRun run = RunProgram(program, r.args);
    // The captured output is added to each failure message, as the exit code alone would not tell
    // why a program stopped.
    EXPECT_EQ(run.code, 2) << r.program << " " << r.args << ": " << run.output;
    EXPECT_NE(run.output.find(r.option), std::string::npos) << r.program << " " << r.args << ": " << run.output;
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << r.program << " " << r.args << ": " << run.output;
  }
  EXPECT_FALSE(fs::exists(folder));
}
