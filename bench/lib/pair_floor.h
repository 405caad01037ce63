// The floor of the benchmark: a plain in-memory count of every (base word, collocate) pair
// within the span over the token records of a word index, single-threaded. It follows the
// window rules of the word-pair pass (sides, boundary flags, self pairs, the base-word and
// collocate filters), so its pair count can be checked against the pairs that phase 0 writes,
// and it does nothing else: no trees, no files, no places kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxbench {

// One 16-byte token record as it lies in a ".tokens" file after the 61-byte header.
struct TTokenRecView {
  std::uint32_t word_type_number;  // low 28 bits type, high 4 bits text-feature flags
  std::int32_t next_known_token;
  std::int32_t file_number;
  std::int32_t file_byte_position;
};
static_assert(sizeof(TTokenRecView) == 16);

struct TFloorRules {
  int span = 5;
  bool both_sides = true;
  int stop_at = 0;                // stop-at kind: 1 and 2 stop at flags 1 and 2; 3 to 5 at flag 4
  bool omit_self = true;          // a base word is not its own collocate
  int min_joint_freq = 1;         // a pair is kept from this many joint occurrences
  int min_texts = 1;              // ... in at least this many texts
  int min_base_freq = 1;          // base words of lower frequency are skipped
  double max_base_percent = 100;  // base words above this share of all tokens are skipped
  int min_type_freq = 1;          // types of lower frequency are not loaded: never base nor collocate
  std::int64_t token_total = -1;  // the total of the percentage test; the record count when < 0
  // By type number: types that are no base word (not loaded, or holding "#"), and types that
  // are no collocate (not loaded, or the number type).
  std::vector<std::uint8_t> skip_base;
  std::vector<std::uint8_t> skip_collocate_types;
};

struct TFloorResult {
  std::uint64_t tokens = 0;
  std::uint64_t types = 0;             // distinct type numbers met
  std::uint64_t base_words = 0;        // types taken as base words
  std::uint64_t pair_occurrences = 0;  // (base occurrence, collocate occurrence) pairs counted
  std::uint64_t distinct_pairs = 0;
  std::uint64_t kept_pairs = 0;       // pairs reaching the joint-frequency and text minimums
  std::uint64_t kept_places = 0;      // their joint frequencies summed: the places phase 0 stores
  std::uint64_t max_base_places = 0;  // the most places kept for one base word
  std::uint32_t max_base_places_word = 0;
};

// True when the flags of a token end a collocate window, as the word-pair pass decides it.
inline bool FloorBoundaryStops(std::uint32_t flags, int stop_at) {
  if (flags & 8) return true;
  switch (stop_at) {
    case 1: return flags & 1;
    case 2: return flags & 2;
    case 3:
    case 4:
    case 5: return flags & 4;
    default: return false;
  }
}

// Counts over n token records lying one after another from `records` (any alignment: in a
// mapped file they start at byte 61). Each type's occurrences are visited in corpus order, as
// its chain of next_known_token links visits them; the window to the right of an occurrence
// is cut at the last record.
TFloorResult CountPairsFloor(const void* records, std::uint32_t n, const TFloorRules& rules);

// Maps a ".tokens" file and counts its pairs. Throws std::runtime_error on a faulty file.
TFloorResult CountPairsFloorInFile(const std::string& tokens_file, const TFloorRules& rules);

}  // namespace vxbench
