// Runs the word-pair pass over a word index and reports what it delivered.
//
//   vx_index_pairs [--span N] [--right-only] [--stop-at K] [--places] INDEX_BASE
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "framework/vx_base_holder.h"
#include "index/vocabroll_indexer.h"

using namespace vx;

int main(int argc, char** argv) {
  int span = 5, stop_at = 0;
  bool both = true, places = false;
  std::string base;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--span" && i + 1 < argc)
      span = std::stoi(argv[++i]);
    else if (a == "--stop-at" && i + 1 < argc)
      stop_at = std::stoi(argv[++i]);
    else if (a == "--right-only")
      both = false;
    else if (a == "--places")
      places = true;
    else if (!a.empty() && a[0] != '-')
      base = a;
    else {
      std::cerr << "usage: vx_index_pairs [--span N] [--right-only] [--stop-at K] [--places] INDEX_BASE\n";
      return 2;
    }
  }
  if (base.empty()) {
    std::cerr << "usage: vx_index_pairs [--span N] [--right-only] [--stop-at K] [--places] INDEX_BASE\n";
    return 2;
  }
  try {
    TVXBaseHolder holder;
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    auto t0 = std::chrono::steady_clock::now();
    if (!h.LoadedTheFiles()) {
      std::cerr << "vx_index_pairs: cannot open " << base << "\n";
      return 1;
    }
    auto t1 = std::chrono::steady_clock::now();
    auto& rel = h.IndexSettings.relation;
    rel.span = span;
    rel.both_sides = both;
    rel.stop_at = std::uint8_t(stop_at);
    rel.min_joint_freq = 1;
    h.TokenIndexTree->MI_store_all_positions = places;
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
