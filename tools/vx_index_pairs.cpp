// Runs the word-pair pass over a word index and reports what it delivered.
//
//   vx_index_pairs [--span N] [--right-only] [--stop-at K] [--places] INDEX_BASE
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "framework/vx_base_holder.h"
#include "index/vocabroll_indexer.h"
#include "shell/tool_options.h"

using namespace vx;

namespace {
const char kUsage[] = "usage: vx_index_pairs [--span N] [--right-only] [--stop-at K] [--places] INDEX_BASE\n";
}  // namespace

// Works in two stages, each with its own handler: a bad command line ends in ReportUsageError with
// the usage text, while a failure in opening or computing prints a message and returns 1. No pair
// is kept; the callback given to the pass just adds to two totals, which are printed at the end.
int main(int argc, char** argv) {
  int span = 5, stop_at = 0;
  bool both = true, places = false;
  std::string base;
  try {
    TToolArgs args(argc, argv);
    while (args.Next()) {
      if (args.Is("--span")) span = args.Whole<int>(1, kMaxSpan);
      else if (args.Is("--stop-at")) stop_at = args.Whole<int>(0, 6);
      else if (args.Is("--right-only")) both = false;
      else if (args.Is("--places")) places = true;
      else if (!args.Arg().empty() && args.Arg()[0] != '-' && base.empty()) base = args.Arg();
      else throw EToolUsageError("unknown argument " + args.Arg());
    }
    if (base.empty()) throw EToolUsageError("no index named");
  } catch (const EToolUsageError& e) {
    return ReportUsageError("vx_index_pairs", e, kUsage);
  }
  try {
    TVXBaseHolder holder;
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    // The clock starts after the handler is constructed, so the load time covers LoadedTheFiles
    // alone.
    auto t0 = std::chrono::steady_clock::now();
    if (!h.LoadedTheFiles()) {
      std::cerr << "vx_index_pairs: cannot open " << base << "\n";
      return 1;
    }
    auto t1 = std::chrono::steady_clock::now();
    auto& rel = h.IndexSettings.relation;
    // These settings must be in place before ComputeMIAssociation runs. They replace the index's
    // own values even when no option is given: span 5, both sides, stop_at 0.
    rel.span = span;
    rel.both_sides = both;
    rel.stop_at = std::uint8_t(stop_at);
    rel.min_joint_freq = 1;
    h.TokenIndexTree->MI_store_all_positions = places;
    // 64-bit totals, since joint sums a frequency over all delivered pairs and could outgrow an
    // int.
    long long pairs = 0, joint = 0;
    h.ComputeMIAssociation([&](TIndexHandler*, std::uint32_t, std::int32_t, TIndexCollocatesPairedRec& w) {
      ++pairs;
      joint += w.joint_freq_over_span;
    });
    auto t2 = std::chrono::steady_clock::now();
    std::printf("tokens %d types %d pairs %lld joint %lld load %.2f s pass %.2f s\n", h.CurrentTokenIndexSize(),
                h.overall_index_types, pairs, joint, std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count());
  } catch (const std::exception& e) {
    std::cerr << "vx_index_pairs: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
