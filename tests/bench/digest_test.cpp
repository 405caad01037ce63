#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/braidlet_base.h"
#include "framework/vx_base_holder.h"
#include "framework/work_derived.h"
#include "lib/digest.h"
#include "platform/tarnbuf.h"
#include "support/index_builder.h"
#include "support/test_support.h"

using namespace vxbench;

namespace {

// Phase 0 over the index at base, span 3 on both sides; leaves X.base_index.staged.
void RunPhase0(const std::string& base) {
  vx::TVocabroll_index_settings_rec s = vx::GetVocabrollIndexSettings();
  s.relation.span = 3;
  s.relation.both_sides = 1;
  s.relation.min_texts = 1;
  s.relation.min_joint_freq = 1;
  s.relation.max_base_freq_percent = 100;
  vx::SetVocabrollIndexSettings(s);
  vx::T_WholeBraidletHolder h;
  h.SetBasePairsFilename(base + ".tokens");
  h.StartAnIndexHandler(base, vx::ifomReadOnly);
  ASSERT_TRUE(h.IndexHandler->LoadedTheFiles());
  ASSERT_TRUE(h.StartBuildingIndexPairs());
}

std::string Masked(const std::string& file) {
  std::ostringstream out;
  CopyMasked(file, NotesStampOffset(file), out);
  return out.str();
}

std::string AsText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// Two phase 0 runs of one corpus a second apart write pair indexes that differ in their notes'
// time stamp only: masked, they are the same bytes; a byte changed anywhere else, in a record
// or in the notes beside the stamp, still shows.
TEST(Digest, MasksTheNotesTimeStampOnly) {
  vxtest::TempDir dir;
  const std::string base = dir.file("c");
  {
    vx::TVXBaseHolder holder;
    vxtest::BuildIndex(base,
                       {{"the", "cat", "sat", "on", "the", "mat", "and", "the", "cat", "ran"},
                        {"a", "cat", "and", "a", "dog", "sat", "on", "the", "mat"}},
                       holder);
  }
  const std::string ix = base + ".base_index.staged";
  RunPhase0(base);
  const std::vector<std::uint8_t> first = vxtest::ReadAll(ix);
  // The first stamp is at most this second: a later second gives the second run another one.
  const std::string after_first = vx::NowText();
  while (vx::NowText() == after_first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  RunPhase0(base);
  const std::vector<std::uint8_t> second = vxtest::ReadAll(ix);

  ASSERT_NE(first, second);  // the stamps differ
  const std::int64_t at = NotesStampOffset(ix);
  EXPECT_EQ(Masked(ix).substr(std::size_t(at), kNotesStampSize), kMaskedNotesStamp);
  vxtest::WriteAll(ix, first);
  const std::string masked = Masked(ix);
  vxtest::WriteAll(ix, second);
  EXPECT_EQ(Masked(ix), masked);
  EXPECT_EQ(masked.size(), second.size());

  // One byte changed: in the first record's collocate, and in the version after the stamp.
  for (const std::size_t k : {std::size_t(8), std::size_t(at) + kNotesStampSize + 3}) {
    std::vector<std::uint8_t> changed = second;
    changed[k] ^= 1;
    vxtest::WriteAll(ix, changed);
    EXPECT_NE(Masked(ix), masked) << "byte " << k;
  }
}

// A pair index without its sentinels, or with notes that hold no time stamp, is named in the
// error, not passed through unmasked.
TEST(Digest, RefusesAFileItCannotMask) {
  vxtest::TempDir dir;
  const std::string f = dir.file("x.base_index");
  std::vector<std::uint8_t> rec(20, 0);
  rec[0] = 2;
  vxtest::WriteAll(f, rec);
  EXPECT_THROW(NotesStampOffset(f), std::runtime_error);
  // The record, both sentinels, and notes of one line without a stamp.
  std::vector<std::uint8_t> b = rec;
  for (int s = 0; s < 2; ++s) {
    std::vector<std::uint8_t> sentinel = {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F};
    sentinel.resize(20, 0);
    b.insert(b.end(), sentinel.begin(), sentinel.end());
  }
  for (std::uint8_t c : std::vector<std::uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'}) b.push_back(c);
  vxtest::WriteAll(f, b);
  try {
    NotesStampOffset(f);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
  }
}
