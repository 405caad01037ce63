// What the units of the braidlet holder share and nothing else includes: the bound of the
// tables kept by word number, the engine's comparison context, and what the word groups and
// the group index both read the pair index with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/braidlet_base.h"

namespace vx {

// Word numbers below this are looked up in tables by number, the rest in maps.
constexpr std::uint32_t kWordTableLimit = 1u << 22;

// The engine's comparison context (SetComparisonContext): the index handler that word numbers
// are read from and the locale of word-text comparisons.
extern TIndexHandler* g_compare_handler;
extern TLCID g_engine_lcid;

// The inner loops run over millions of small items: the shared yield, cheap as it is, is
// called once every so many of them (the stop level is still read at every item).
constexpr unsigned kYieldMask = 63;

// The group index pass works back through the group records a block of this many at a time.
constexpr std::int32_t kGroupsPerMark = 1 << 12;

// The pair index records of .base_index, read a chunk at a time straight from the file (the
// stream on it is left where it is). A record whose length is not 2 is a fault of the named
// routine.
class TPairIndexChunks {
 public:
  TPairIndexChunks(const std::string& name, const char* routine) : rd_(name, 64), routine_(routine) {}
  // Record i of the n records (asked for in order).
  const std::uint8_t* Next(int i, int n) {
    if (at_ == have_) {
      have_ = std::min(n - i, kChunk);
      at_ = 0;
      const std::size_t bytes = std::size_t(kPairIndexRecordSize) * std::size_t(have_);
      if (!rd_.ReadAt(kPairIndexRecordSize * std::int64_t(i), buf_, bytes)) RaiseBraidletFault(routine_);
    }
    const std::uint8_t* r = buf_ + std::size_t(kPairIndexRecordSize) * std::size_t(at_++);
    std::int32_t len;
    std::memcpy(&len, r, 4);
    if (len != 2) RaiseBraidletFault(routine_);
    return r;
  }
  static std::uint32_t Word(const std::uint8_t* r, int k) {
    std::uint32_t w;
    std::memcpy(&w, r + 4 + 4 * k, 4);
    return w;
  }
  static std::int64_t Position(const std::uint8_t* r) {
    std::int64_t p;
    std::memcpy(&p, r + 12, 8);
    return p;
  }

 private:
  static constexpr int kChunk = 4096;
  TBraidletFileReader rd_;
  const char* routine_;
  std::uint8_t buf_[kChunk * kPairIndexRecordSize];
  int at_ = 0, have_ = 0;
};

}  // namespace vx
