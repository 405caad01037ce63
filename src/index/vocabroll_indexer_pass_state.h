// The working state of a running word-pair pass (internal to the index handler).
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "index/vocabroll_indexer.h"

namespace vx {

struct TIndexHandler::PassState {
  int span = 0;
  bool both_sides = false;
  int stop_at = 0;
  bool omit_self = false;
  bool omit_hash = false;
  bool keep_places = false;
  int min_joint = 0;
  std::uint32_t base_type = 0;
  std::int32_t base_freq = 0;
  std::vector<TIndexCollocatesPairedRec*> slots;  // by type number
  std::vector<std::uint32_t> touched;             // types met for the current base word
  std::vector<std::unique_ptr<TIndexCollocatesPairedRec>> owned;  // every record made
  std::vector<TIndexCollocatesPairedRec*> free_records;
  std::unordered_set<std::u16string> selection;
  TTokensFileRecArray window{};
  std::string token_file_name;
  std::int64_t token_count = 0;

  static constexpr int kKeptPlacesRoom = 1024;
  TIndexCollocatesPairedRec* acquire() {
    TIndexCollocatesPairedRec* r;
    if (!free_records.empty()) {
      r = free_records.back();
      free_records.pop_back();
    } else {
      owned.push_back(std::make_unique<TIndexCollocatesPairedRec>());
      r = owned.back().get();
    }
    r->joint_freqs.assign(std::size_t(span) + 1, 0);
    r->gaps.assign(std::size_t(span) + 1, 0);
    r->joint_freq_over_span = 0;
    if (keep_places) {
      // A recycled record keeps a small list's room; a large one is let go, or every record
      // of the pool would keep the most places it ever held and the pool grow with the corpus.
      if (!r->wheres || r->wheres->Count() > kKeptPlacesRoom)
        r->wheres = std::make_unique<T1LongintList>();
      else
        r->wheres->Clear();
    } else {
      r->wheres.reset();
    }
    return r;
  }

  bool stops(std::uint32_t word) const {
    std::uint32_t f = TypeRecFeatures(word);
    if (f & kFeatureTextEnd) return true;
    switch (stop_at) {
      case 1: return (f & kFeaturePunctEnd) != 0;
      case 2: return (f & kFeatureSentEnd) != 0;
      case 3:
      case 4:
      case 5: return (f & kFeatureParaHeadEnd) != 0;
      default: return false;
    }
  }
};

}  // namespace vx
