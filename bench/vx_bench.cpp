// The benchmark's step runner. Each step runs in a process of its own (bench/run.sh starts one
// per step), times itself and reports its peak resident memory as one line of key=value
// fields on standard output, which run.sh gathers into the table.
//
//   vx_bench floor TOKENS_FILE [rule options]    count every pair within the span (the floor)
//   vx_bench measure -- PROGRAM [ARGS...]         run a program, report its time and peak memory
//   vx_bench table RESULTS_FILE                   print the table of the gathered lines and the targets
//
// Rule options: --span N --both-sides 0|1 --stop-at K --min-joint N --min-texts N
//               --min-base-freq N --max-base-percent X --min-type-freq N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lib/measure.h"
#include "lib/pair_floor.h"
#include "lib/results_table.h"

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: vx_bench floor TOKENS_FILE [--span N] [--both-sides 0|1] [--stop-at K] [--min-joint N]\n"
               "                [--min-texts N] [--min-base-freq N] [--max-base-percent X] [--min-type-freq N]\n"
               "       vx_bench measure -- PROGRAM [ARGS...]\n"
               "       vx_bench table RESULTS_FILE\n");
  std::exit(2);
}

// Reads the rule options from args[from..]; returns the first argument that is not one.
std::vector<std::string> parse_rules(const std::vector<std::string>& args, vxbench::TFloorRules& r) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= args.size()) usage();
      return args[++i].c_str();
    };
    if (a == "--span") r.span = std::atoi(value());
    else if (a == "--both-sides") r.both_sides = std::atoi(value()) != 0;
    else if (a == "--stop-at") r.stop_at = std::atoi(value());
    else if (a == "--min-joint") r.min_joint_freq = std::atoi(value());
    else if (a == "--min-texts") r.min_texts = std::atoi(value());
    else if (a == "--min-base-freq") r.min_base_freq = std::atoi(value());
    else if (a == "--max-base-percent") r.max_base_percent = std::strtod(value(), nullptr);
    else if (a == "--min-type-freq") r.min_type_freq = std::atoi(value());
    else rest.push_back(a);
  }
  return rest;
}

int run_floor(const std::vector<std::string>& args) {
  vxbench::TFloorRules rules;
  auto rest = parse_rules(args, rules);
  if (rest.size() != 1 || rules.span < 1 || rules.span > 101) usage();
  vxbench::TStopwatch sw;
  auto r = vxbench::CountPairsFloorInFile(rest[0], rules);
  double s = sw.Seconds();
  std::printf("step=floor seconds=%.3f peak_kb=%lld tokens=%llu types=%llu span=%d base_words=%llu "
              "pair_occurrences=%llu distinct_pairs=%llu kept_pairs=%llu kept_places=%llu max_base_places=%llu "
              "max_base_places_word=%u\n",
              s, static_cast<long long>(vxbench::PeakRssKb()), static_cast<unsigned long long>(r.tokens),
              static_cast<unsigned long long>(r.types), rules.span, static_cast<unsigned long long>(r.base_words),
              static_cast<unsigned long long>(r.pair_occurrences), static_cast<unsigned long long>(r.distinct_pairs),
              static_cast<unsigned long long>(r.kept_pairs), static_cast<unsigned long long>(r.kept_places),
              static_cast<unsigned long long>(r.max_base_places), r.max_base_places_word);
  return 0;
}

int run_measure(const std::vector<std::string>& args) {
  std::vector<std::string> cmd = args;
  if (!cmd.empty() && cmd[0] == "--") cmd.erase(cmd.begin());
  if (cmd.empty()) usage();
  auto r = vxbench::RunChild(cmd);
  std::printf("step=measure seconds=%.3f peak_kb=%lld exit=%d\n", r.seconds, static_cast<long long>(r.peak_kb),
              r.exit_code);
  return r.exit_code;
}

int run_table(const std::vector<std::string>& args) {
  if (args.size() != 1) usage();
  std::ifstream in(args[0]);
  if (!in) {
    std::fprintf(stderr, "vx_bench table: cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::vector<vxbench::TResultLine> lines;
  std::string line;
  while (std::getline(in, line))
    if (line.find("step=") != std::string::npos) lines.push_back(vxbench::ParseResultLine(line));
  vxbench::PrintResultsTable(lines, std::cout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  std::string cmd = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (cmd == "floor") return run_floor(args);
    if (cmd == "measure") return run_measure(args);
    if (cmd == "table") return run_table(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vx_bench %s: %s\n", cmd.c_str(), e.what());
    return 1;
  }
  usage();
}
