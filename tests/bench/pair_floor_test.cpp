#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/pair_floor.h"
#include "platform/vx_defs.h"
#include "support/test_support.h"

using namespace vxbench;

namespace {

struct Tok {
  std::uint32_t type;
  std::uint32_t flags = 0;
  std::int32_t file = 1;
};

// Token records as an index stores them, with the chains of each type linked.
std::vector<TTokenRecView> Records(const std::vector<Tok>& toks) {
  std::vector<TTokenRecView> recs(toks.size());
  std::vector<std::int64_t> last(64, -1);
  for (std::size_t i = 0; i < toks.size(); ++i) {
    recs[i] = {toks[i].type | (toks[i].flags << 28), -1, toks[i].file, std::int32_t(i * 5)};
    if (last[toks[i].type] >= 0) recs[last[toks[i].type]].next_known_token = std::int32_t(i);
    last[toks[i].type] = std::int64_t(i);
  }
  return recs;
}

TFloorResult Count(const std::vector<Tok>& toks, const TFloorRules& rules) {
  auto recs = Records(toks);
  return CountPairsFloor(recs.data(), std::uint32_t(recs.size()), rules);
}

}  // namespace

// Five tokens t0 t1 t2 t1 t3(end of text), span 2, both sides: the self pair of t1 is left out,
// and the window to the right of the second t1 is cut at the last token.
TEST(PairFloor, CountsBothSidesWithinSpan) {
  TFloorRules rules;
  rules.span = 2;
  auto r = Count({{0}, {1}, {2}, {1}, {3, 8}}, rules);
  EXPECT_EQ(r.tokens, 5u);
  EXPECT_EQ(r.types, 4u);
  EXPECT_EQ(r.base_words, 4u);
  EXPECT_EQ(r.pair_occurrences, 12u);
  EXPECT_EQ(r.distinct_pairs, 10u);
  EXPECT_EQ(r.kept_pairs, 10u);
  EXPECT_EQ(r.kept_places, 12u);

  rules.min_joint_freq = 2;  // only (t1, t2) and (t2, t1) occur twice
  r = Count({{0}, {1}, {2}, {1}, {3, 8}}, rules);
  EXPECT_EQ(r.kept_pairs, 2u);
  EXPECT_EQ(r.kept_places, 4u);

  rules.omit_self = false;  // t1 now also pairs with itself, once from each side
  rules.min_joint_freq = 1;
  r = Count({{0}, {1}, {2}, {1}, {3, 8}}, rules);
  EXPECT_EQ(r.pair_occurrences, 14u);

  rules.omit_self = true;  // t2 holds "#": never a base word, never a collocate
  rules.skip_base = {0, 0, 1, 0};
  rules.skip_collocate_types = {0, 0, 1};
  r = Count({{0}, {1}, {2}, {1}, {3, 8}}, rules);
  EXPECT_EQ(r.base_words, 3u);
  EXPECT_EQ(r.pair_occurrences, 4u);  // t0:t1  t1:t0,t3  t3:t1
}

// a b(flag 2) c d e f(end of text), span 3. A flagged token belongs to the window on its
// right-hand side only: on the right it is taken and ends the window, on the left it ends the
// window without being taken.
TEST(PairFloor, StopAtKindsAndSides) {
  const std::vector<Tok> toks = {{0}, {1, 2}, {2}, {3}, {4}, {5, 8}};
  struct Case {
    int stop_at;
    bool both;
    std::uint64_t occurrences;
  } cases[] = {
      {2, true, 14},   // a:b  b:a  c:d,e,f  d:c,e,f  e:d,c,f  f:e,d,c
      {0, true, 24},   // flag 2 ends nothing
      {1, true, 24},   // kind 1 looks at flag 1 only
      {3, true, 24},   // kinds 3 to 5 look at flag 4
      {0, false, 12},  // right side only, windows cut at the last token: 3 3 3 2 1 0
      {2, false, 7},   // a:b  c:d,e,f  d:e,f  e:f
  };
  for (const auto& c : cases) {
    TFloorRules rules;
    rules.span = 3;
    rules.stop_at = c.stop_at;
    rules.both_sides = c.both;
    EXPECT_EQ(Count(toks, rules).pair_occurrences, c.occurrences) << "stop_at " << c.stop_at << " both " << c.both;
  }
}

// The end of a text ends every window, and a pair's texts are counted as changes of text.
TEST(PairFloor, TextEndsAndMinimumTexts) {
  const std::vector<Tok> toks = {{0, 0, 1}, {1, 8, 1}, {0, 0, 2}, {1, 8, 2}, {2, 0, 3}, {2, 8, 3}};
  TFloorRules rules;
  rules.span = 1;
  rules.both_sides = false;
  auto r = Count(toks, rules);
  EXPECT_EQ(r.pair_occurrences, 2u);  // a->b in texts 1 and 2; b ends its texts; c's self pair is out
  EXPECT_EQ(r.kept_pairs, 1u);
  rules.min_texts = 2;
  EXPECT_EQ(Count(toks, rules).kept_pairs, 1u);
  rules.min_texts = 3;
  EXPECT_EQ(Count(toks, rules).kept_pairs, 0u);
  rules.min_texts = 1;
  rules.both_sides = true;  // on the left, b's text end stops the window before the second a
  EXPECT_EQ(Count(toks, rules).pair_occurrences, 4u);
}

TEST(PairFloor, BaseAndCollocateFilters) {
  // a a a a b c b c (a is half of the tokens), span 1, right only.
  const std::vector<Tok> toks = {{0}, {0}, {0}, {0}, {1}, {2}, {1}, {2, 8}};
  TFloorRules rules;
  rules.span = 1;
  rules.both_sides = false;
  auto r = Count(toks, rules);
  EXPECT_EQ(r.base_words, 3u);
  EXPECT_EQ(r.kept_pairs, 3u);  // a-b, b-c, c-b
  rules.max_base_percent = 40;
  r = Count(toks, rules);
  EXPECT_EQ(r.base_words, 2u);
  EXPECT_EQ(r.kept_pairs, 2u);
  rules.max_base_percent = 100;
  rules.min_type_freq = 3;  // b and c are not loaded: no base words, no collocates but a
  r = Count(toks, rules);
  EXPECT_EQ(r.base_words, 1u);
  EXPECT_EQ(r.kept_pairs, 0u);
}

TEST(PairFloor, ReadsATokensFileAndRefusesAForeignOne) {
  vxtest::TempDir dir;
  auto recs = Records({{0}, {1}, {0}, {1, 8}});
  std::vector<std::uint8_t> bytes(61);
  vx::TCheckSignature block = vx::MakeSignatureBlock(vx::kListWordIndex);
  std::memcpy(bytes.data(), block.bytes.data(), 57);
  std::int32_t n = 4;
  std::memcpy(bytes.data() + 57, &n, 4);
  const auto* p = reinterpret_cast<const std::uint8_t*>(recs.data());
  bytes.insert(bytes.end(), p, p + 16 * recs.size());
  bytes.resize(bytes.size() + 100, 0);  // the settings block after the records is not read
  vxtest::WriteAll(dir.file("x.tokens"), bytes);
  TFloorRules rules;
  rules.span = 1;
  auto r = CountPairsFloorInFile(dir.file("x.tokens"), rules);
  EXPECT_EQ(r.tokens, 4u);
  EXPECT_EQ(r.distinct_pairs, 2u);
  EXPECT_EQ(r.pair_occurrences, 6u);  // a: b, b, b  b: a, a, a

  bytes[0] ^= 1;
  vxtest::WriteAll(dir.file("y.tokens"), bytes);
  EXPECT_THROW(CountPairsFloorInFile(dir.file("y.tokens"), rules), std::runtime_error);
  bytes[0] ^= 1;
  n = 50;
  std::memcpy(bytes.data() + 57, &n, 4);
  vxtest::WriteAll(dir.file("z.tokens"), bytes);
  EXPECT_THROW(CountPairsFloorInFile(dir.file("z.tokens"), rules), std::runtime_error);
}
