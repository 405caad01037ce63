// Small indexes and braidlet files built in a scratch folder for the engine tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/braidlet_base.h"
#include "support/test_support.h"

namespace vxtest {

// Texts from whitespace-separated words.
using Text = std::vector<std::string>;
Text Words(const std::string& s);
// Two texts (31 and 30 tokens) that hold every word the phase tests use at least once.
std::vector<Text> SmallCorpus();
// 40 texts of 250 words drawn from 400 with a heavy head, as in running text (the few commonest
// words make most groups), from a fixed seed.
std::vector<Text> SeededSyntheticCorpus();

// Builds an index at base (no extension) of plain words (support/index_builder.h), the shared
// span set to 5 on both sides first; returns the number of tokens.
int BuildIndex(const std::string& base, const std::vector<Text>& texts);

// A holder on the index at base, loaded read-only, with its braidlet file name set.
std::unique_ptr<vx::T_WholeBraidletHolder> OpenHolder(const std::string& base);

// A pair as phase 0 receives it from the word-pair pass.
struct FakePair {
  std::string base, collocate;
  std::vector<std::int32_t> places;
  int n_files = 1;
};
// Phase 0 on pairs given directly (the words must be in the index), recorded as counted with
// the span given; lock_wait_ms as the holder's write_lock_wait_ms.
bool Phase0With(const std::string& base, const std::vector<FakePair>& pairs, int span = 5, int lock_wait_ms = 0);
// Phase 0 through the index's word-pair pass with span and both sides as given.
bool Phase0(const std::string& base, int span = 5);
// Phase 1 (with the span phase 0 recorded); false when either step fails.
bool Phase1(const std::string& base, int lock_wait_ms = 0);
// A holder ready to show, with its main words built (minimum number of groups as given).
std::unique_ptr<vx::T_WholeBraidletHolder> Phase2(const std::string& base, int minimum = 0);

// The word number of a text in the holder's index.
std::uint32_t WordNumber(vx::T_WholeBraidletHolder& h, const std::string& w);
// Index in MainWords of a word, or -1.
int MainWordIndex(vx::T_WholeBraidletHolder& h, const std::string& w);

// The group records of a .base_pairs file (or of staged pairs), read plainly from the end of
// the pair records.
struct Group {
  std::uint32_t base;
  std::int32_t place;
  std::vector<std::int32_t> others;
  std::int64_t pos;
};
std::vector<Group> ReadGroups(const std::string& base_pairs_file, bool& end_marker);

// The value of type T at byte offset at of b, and writing one there.
template <typename T>
T Peek(const std::vector<std::uint8_t>& b, std::size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
template <typename T>
void Poke(std::vector<std::uint8_t>& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

}  // namespace vxtest
