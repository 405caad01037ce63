// Phase 1 on pairs large enough to take every road of the group pass (places sorted by digit
// and merged, or sorted where they lie; unsorted and repeated places, many collocates on one
// place, places bunched in a narrow range, a base word among its own collocates, more groups
// than one block of the group index pass), checked against a plain model of both files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include "engine_test_util.h"

using namespace vx;
using namespace vxtest;

namespace {

struct ModelGroup {
  std::uint32_t base;
  std::int32_t place;
  std::vector<std::int32_t> others;
};

// The text of a place: the number of text starts at or before it (0 before the first text;
// a place beyond the corpus lies in the last text).
int TextOf(const std::vector<std::int32_t>& text_starts, std::int32_t place) {
  return int(std::upper_bound(text_starts.begin(), text_starts.end(), place) - text_starts.begin());
}

// The groups as the pass defines them: base words in number order, each one's places from its
// pairs (in collocate order) sorted by place, equal places in pair order, then the sweep, whose
// runs never reach into another text.
std::vector<ModelGroup> ModelGroups(std::map<std::uint32_t, std::map<std::uint32_t, std::vector<std::int32_t>>> by_base,
                                    int span, const std::vector<std::int32_t>& text_starts) {
  std::vector<ModelGroup> out;
  for (auto& [base, pairs] : by_base) {
    if (pairs.size() < 2) continue;
    std::vector<std::pair<std::int32_t, std::uint32_t>> items;
    for (auto& [colloc, places] : pairs) {
      std::sort(places.begin(), places.end());
      for (std::int32_t p : places) items.push_back({p, colloc});
    }
    std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < items.size();) {
      std::size_t j = i;
      while (j + 1 < items.size() && std::int64_t(items[j + 1].first) - items[i].first <= span &&
             TextOf(text_starts, items[j + 1].first) == TextOf(text_starts, items[i].first))
        ++j;
      if (j == i) {
        ++i;
        continue;
      }
      ModelGroup g{base, items[i].first, {}};
      for (std::size_t k = i; k <= j; ++k) {
        auto c = std::int32_t(items[k].second);
        if (items[k].second != base && std::find(g.others.begin(), g.others.end(), c) == g.others.end())
          g.others.push_back(c);
      }
      if (!g.others.empty()) out.push_back(g);
      i = j + 1;
    }
  }
  return out;
}

// The pairs as the word-pair pass writes them (each base word's together, by collocate; read
// a base word at a time) or interleaved (then sorted whole before the walk); the places sorted
// through a second buffer or, from a threshold lowered so that every large word here takes
// that road, where they lie.
// With beside, worker threads sweep the words in chunks made small, and the
// GUI thread sorts the places of the larger words in parallel parts.
class GroupsModel : public ::testing::TestWithParam<std::tuple<bool, bool, bool>> {};

void SweepBeside(T_WholeBraidletHolder& h) {
  h.group_sharing.load_pairs_per_part = 7;  // parts that end within a base word's pairs
  h.group_sharing.chunk_places = 3000;
  h.group_sharing.budget_places = 20000;
  h.group_sharing.places_per_thread = 1;
  h.group_sharing.index_piece_blocks = 1;
  h.group_sharing.groups_per_thread = 1;
  // The words of more places are swept by the GUI thread, their places sorted in parts.
  h.group_sharing.word_places = 2000;
  h.group_sharing.sort_places_per_part = 1000;
}

TEST_P(GroupsModel, ManyPlacesAndGroupsGiveTheModelsFiles) {
  TempDir dir;
  const std::string base = dir.file("corpus");
  BuildIndex(base, SmallCorpus());
  const std::vector<std::string> words = {"w", "a", "b", "c", "x", "y", "z", "p", "q", "r", "s", "t", "u", "v"};
  std::mt19937 rng(20261219);
  std::vector<FakePair> pairs;
  // "a": every word as collocate, itself included, ~70,000 places over a wide range (sorted
  // by digit); "b": three collocates on a narrow range (merged); "c": one pair (no group).
  for (const std::string& c : words) {
    FakePair p{"a", c, {}};
    std::uniform_int_distribution<std::int32_t> at(-1000, 200000);
    for (int k = 0; k < 5000; ++k) p.places.push_back(at(rng));
    p.places.push_back(p.places.back());  // a place met twice
    pairs.push_back(p);
  }
  for (const char* c : {"x", "y", "z"}) {
    FakePair p{"b", c, {}};
    std::uniform_int_distribution<std::int32_t> at(0, 3000);
    for (int k = 0; k < 700; ++k) p.places.push_back(at(rng));
    pairs.push_back(p);
  }
  // "x": ten collocates of few places, many of them shared (sorted by digit, ties kept).
  for (const char* c : {"a", "b", "c", "p", "q", "r", "s", "t", "u", "v"}) {
    FakePair p{"x", c, {}};
    std::uniform_int_distribution<std::int32_t> at(0, 300);
    for (int k = 0; k < 20; ++k) p.places.push_back(at(rng));
    pairs.push_back(p);
  }
  pairs.push_back({"c", "x", {1, 2, 3}});
  // "y": eight collocates bunched on 41 places (hundreds of places each, far more than a
  // piece of the sort in place holds) with a few far away; "z": eight collocates sharing
  // places a few at a time; "q": three collocates on a single place.
  for (const char* c : {"p", "q", "r", "s", "t", "u", "v", "w"}) {
    FakePair y{"y", c, {}}, z{"z", c, {}};
    std::uniform_int_distribution<std::int32_t> bunch(500, 540), far(0, 1 << 20), wide(0, 4000);
    for (int k = 0; k < 3000; ++k) y.places.push_back(k % 30 == 0 ? far(rng) : bunch(rng));
    for (int k = 0; k < 2000; ++k) z.places.push_back(wide(rng));
    pairs.push_back(y);
    pairs.push_back(z);
  }
  for (const char* c : {"a", "b", "c"}) pairs.push_back({"q", c, std::vector<std::int32_t>(500, 7)});
  const auto [shuffled, in_place, beside] = GetParam();
  if (shuffled) {
    std::shuffle(pairs.begin(), pairs.end(), rng);
  } else {
    // As the word-pair pass writes them: each base word's pairs together, by collocate number.
    auto numbers = OpenHolder(base);
    std::map<std::string, std::size_t> base_order;
    for (const FakePair& p : pairs) base_order.emplace(p.base, base_order.size());
    std::stable_sort(pairs.begin(), pairs.end(), [&](const FakePair& x, const FakePair& y) {
      if (x.base != y.base) return base_order[x.base] < base_order[y.base];
      return WordNumber(*numbers, x.collocate) < WordNumber(*numbers, y.collocate);
    });
  }
  ASSERT_TRUE(Phase0With(base, pairs));
  {
    auto h = OpenHolder(base);
    if (in_place) h->in_place_sort_from = 1000;
    if (beside) SweepBeside(*h);
    ASSERT_TRUE(h->BuildTheTriads());
    // "a", "b", "y", "z" and "q" have 1,000 places or more; their records lie together when
    // the pairs come as the word-pair pass writes them.
    EXPECT_EQ(h->in_place_counts.sorted, in_place ? 5u : 0u);
    EXPECT_EQ(h->in_place_counts.streamed, in_place && !shuffled ? 5u : 0u);
    ASSERT_TRUE(h->ConstructReferences());
  }

  auto h = OpenHolder(base);
  std::map<std::uint32_t, std::map<std::uint32_t, std::vector<std::int32_t>>> by_base;
  for (const FakePair& p : pairs) by_base[WordNumber(*h, p.base)][WordNumber(*h, p.collocate)] = p.places;
  const std::vector<ModelGroup> model = ModelGroups(by_base, 5, h->IndexHandler->TextStartPlaces());
  bool end = false;
  const std::vector<Group> got = ReadGroups(base + ".base_pairs", end);
  EXPECT_TRUE(end);
  ASSERT_GT(model.size(), std::size_t(1) << 14);  // more than one block of the group index pass
  ASSERT_EQ(got.size(), model.size());
  for (std::size_t g = 0; g < got.size(); ++g) {
    ASSERT_EQ(got[g].base, model[g].base) << g;
    ASSERT_EQ(got[g].place, model[g].place) << g;
    ASSERT_EQ(got[g].others, model[g].others) << g;
  }

  // The group index: one node per word of each group, in group order; each word's chain links
  // its nodes in that order.
  const std::vector<std::uint8_t> bl = ReadAll(base + ".base_index_bl");
  std::int32_t n;
  std::memcpy(&n, bl.data() + 252, 4);
  const std::int64_t nodes_at = 256 + 16 * std::int64_t(n);
  std::vector<TPlaceInBPI> nodes;
  std::map<std::uint32_t, std::pair<std::int32_t, std::int64_t>> first;  // word: groups, first node
  std::map<std::uint32_t, std::size_t> last;
  for (const Group& g : got) {
    std::vector<std::uint32_t> ws{g.base};
    for (std::int32_t o : g.others) ws.push_back(std::uint32_t(o));
    for (std::uint32_t w : ws) {
      const std::int64_t at = nodes_at + 16 * std::int64_t(nodes.size());
      if (last.count(w)) nodes[last[w]].next = at;
      else first[w] = {0, at};
      ++first[w].first;
      last[w] = nodes.size();
      nodes.push_back({g.pos, kNoBPIPosition});
    }
  }
  ASSERT_EQ(std::int64_t(bl.size()), nodes_at + 16 * std::int64_t(nodes.size()));
  EXPECT_EQ(std::memcmp(bl.data() + nodes_at, nodes.data(), 16 * nodes.size()), 0);
  ASSERT_EQ(n, 14);
  for (int s = 0; s < n; ++s) {
    TWordFreqStartRec slot;
    std::memcpy(&slot, bl.data() + 256 + 16 * s, 16);
    auto it = first.find(slot.wordAndFreq.word);
    const std::pair<std::int32_t, std::int64_t> want = it == first.end() ? std::pair{0, kNoBPIPosition} : it->second;
    EXPECT_EQ(slot.wordAndFreq.freq, want.first) << s;
    EXPECT_EQ(slot.start, want.second) << s;
  }

  // A holder that did not make the groups reads them all to build the same group index, with
  // the words' chains keyed by word number or by slot.
  for (const bool by_word : {true, false}) {
    auto other = OpenHolder(base);
    if (beside) SweepBeside(*other);
    other->group_sharing.index_keys_by_word = by_word;
    other->temp_int = std::int32_t(got.size());
    ASSERT_TRUE(other->ConstructReferences());
    other.reset();
    EXPECT_EQ(ReadAll(base + ".base_index_bl"), bl) << by_word;
  }
}

// A pair index whose collocates disagree with its pair records (two records pointing at each
// other's pairs) is a damaged file, whichever way the places would be sorted: the walk refuses
// it before a group is made from it.
TEST(GroupsModelFaults, PairIndexPointingAtOtherPairsIsRefused) {
  TempDir dir;
  const std::string base = dir.file("corpus");
  BuildIndex(base, SmallCorpus());
  std::mt19937 rng(7);
  std::vector<FakePair> pairs;
  for (const char* c : {"b", "c", "p", "q"}) {
    FakePair p{"a", c, {}};
    std::uniform_int_distribution<std::int32_t> at(0, 1500);
    for (int k = 0; k < 1500; ++k) p.places.push_back(at(rng));
    pairs.push_back(p);
  }
  ASSERT_TRUE(Phase0With(base, pairs));
  // Swap the collocates of the index records of ("a", "b") and ("a", "q").
  std::uint32_t b = 0, q = 0;
  {
    auto h = OpenHolder(base);
    b = WordNumber(*h, "b");
    q = WordNumber(*h, "q");
  }
  std::vector<std::uint8_t> ix = ReadAll(base + ".base_index.staged");
  int swapped = 0;
  for (std::size_t r = 0; r + 20 <= ix.size() && r < 20 * pairs.size(); r += 20) {
    std::uint32_t w;
    std::memcpy(&w, ix.data() + r + 8, 4);
    if (w != b && w != q) continue;
    w = w == b ? q : b;
    std::memcpy(ix.data() + r + 8, &w, 4);
    ++swapped;
  }
  ASSERT_EQ(swapped, 2);
  const std::vector<std::uint8_t> staged = ReadAll(base + ".base_pairs.staged");

  for (const bool in_place : {false, true}) {
    WriteAll(base + ".base_pairs.staged", staged);
    WriteAll(base + ".base_index.staged", ix);
    auto h = OpenHolder(base);
    if (in_place) h->in_place_sort_from = 1000;
    try {
      h->BuildTheTriads();
      ADD_FAILURE() << "accepted, in place " << in_place;
    } catch (const EBraidletFileError& e) {
      EXPECT_NE(std::string(e.what()).find("WalkPairsByBaseWord"), std::string::npos) << e.what();
    }
    EXPECT_EQ(h->temp_int, 0);  // no group made
  }
}

// A group with a word that no pair has, though a word of the index below the highest of the
// pairs' words, is refused by the group index pass, whether it keys the words' chains by word
// number or by slot.
TEST(GroupsModelFaults, GroupWordThatNoPairHasIsRefused) {
  TempDir dir;
  const std::string base = dir.file("corpus");
  BuildIndex(base, SmallCorpus());
  ASSERT_TRUE(Phase0With(base, {{"a", "b", {10, 20, 30}}, {"a", "q", {11, 21, 31}}}));
  std::uint32_t p = 0;
  {
    auto h = OpenHolder(base);
    p = WordNumber(*h, "p");
    ASSERT_LT(p, WordNumber(*h, "q"));
    ASSERT_TRUE(h->BuildTheTriads());
  }
  bool end = false;
  const std::vector<Group> groups = ReadGroups(base + ".base_pairs.staged", end);
  ASSERT_FALSE(groups.empty());
  std::vector<std::uint8_t> bytes = ReadAll(base + ".base_pairs.staged");
  std::memcpy(bytes.data() + groups[0].pos + 16, &p, 4);
  for (const bool by_word : {true, false}) {
    WriteAll(base + ".base_pairs.staged", bytes);
    auto h = OpenHolder(base);
    h->group_sharing.index_keys_by_word = by_word;
    h->temp_int = std::int32_t(groups.size());
    try {
      h->ConstructReferences();
      ADD_FAILURE() << "accepted, by word " << by_word;
    } catch (const EBraidletFileError& e) {
      EXPECT_STREQ(e.what(), "SaveTheTypesList where2");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PairOrderSortAndThreads, GroupsModel,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool()));

// Phase 1 of the pairs of a corpus of hundreds of base words, with the words swept by worker
// threads in many small chunks and the group index read on worker threads a block at a time,
// and without: the same files, also when a pair record in the middle is damaged (the same
// fault, with the same groups written before it) or has another base word than the pair index
// says (the walk goes on through the sorted pairs), and the same fault when a group record is
// damaged before the group index is made.
TEST(GroupsBeside, SameFilesAndFaultsAsTheWindowsThreadAlone) {
  TempDir dir;
  const std::string base = dir.file("corpus");
  BuildIndex(base, SeededSyntheticCorpus());
  ASSERT_TRUE(Phase0(base, 5));
  // Each run groups the pairs it is given as staged ones, and works on them where they are.
  const std::string staged_pairs = base + ".base_pairs.staged", staged_index = base + ".base_index.staged";
  const std::vector<std::uint8_t> pairs = ReadAll(staged_pairs), index = ReadAll(staged_index);
  const int n = int(index.size() / 20) - 2;  // the pair index records, then two sentinels
  ASSERT_GT(n, 1000);
  // The position of pair record r (by the pair index).
  const auto record_at = [&](int r) {
    std::int64_t pos;
    std::memcpy(&pos, index.data() + 20 * std::size_t(r) + 12, 8);
    return std::size_t(pos);
  };
  struct Outcome {
    std::string fault;
    std::size_t chunks_beside = 0;
    std::vector<std::uint8_t> pairs, bl;
  };
  // Damages the group records (given their positions) between the two steps of phase 1.
  using Damage = std::function<void(std::vector<std::uint8_t>&, const std::vector<Group>&)>;
  const auto run = [&](const std::vector<std::uint8_t>& with, bool beside, const Damage& damage = nullptr,
                       const std::vector<std::uint8_t>* with_index = nullptr) {
    WriteAll(staged_pairs, with);
    WriteAll(staged_index, with_index ? *with_index : index);
    Outcome o;
    {
      auto h = OpenHolder(base);
      if (beside) {
        SweepBeside(*h);
        h->group_sharing.chunk_places = 200;
      }
      try {
        if (h->BuildTheTriads()) {
          if (damage) {
            bool end = false;
            const std::vector<Group> groups = ReadGroups(staged_pairs, end);
            std::vector<std::uint8_t> bytes = ReadAll(staged_pairs);
            damage(bytes, groups);
            WriteAll(staged_pairs, bytes);
          }
          h->ConstructReferences();
        }
      } catch (const std::exception& e) {
        o.fault = e.what();
      }
      o.chunks_beside = h->chunks_swept_beside;
    }
    // A run that fails leaves what it wrote in the staged pairs and no group index; one that
    // succeeds puts them in place with the group index.
    const bool failed = std::filesystem::exists(staged_pairs);
    o.pairs = ReadAll(failed ? staged_pairs : base + ".base_pairs");
    o.bl = failed ? std::vector<std::uint8_t>() : ReadAll(base + ".base_index_bl");
    return o;
  };
  std::vector<std::uint8_t> damaged = pairs, other_word = pairs;
  const std::size_t middle = record_at(n / 2 + 1);
  std::int32_t bad = 0x1234;
  std::memcpy(damaged.data() + middle, &bad, 4);
  std::uint32_t word;
  std::memcpy(&word, other_word.data() + middle + 4, 4);
  word ^= 1;
  std::memcpy(other_word.data() + middle + 4, &word, 4);
  const std::vector<const std::vector<std::uint8_t>*> cases = {&pairs, &damaged, &other_word};
  for (const std::vector<std::uint8_t>* with : cases) {
    const Outcome alone = run(*with, false);
    Outcome beside = run(*with, true);
    // Hundreds of chunks: worker threads, once started, take some of them (on a busy machine
    // the GUI thread may still sweep them all before a worker thread starts: tried again).
    for (int again = 0; again < 5 && with == &pairs && beside.chunks_beside == 0; ++again) beside = run(*with, true);
    if (with == &pairs && std::thread::hardware_concurrency() >= 4) EXPECT_GT(beside.chunks_beside, 0u);
    EXPECT_EQ(beside.fault, alone.fault);
    EXPECT_EQ(beside.pairs, alone.pairs);
    EXPECT_EQ(beside.bl, alone.bl);
    EXPECT_EQ(alone.chunks_beside, 0u);
    if (with == &pairs) {
      EXPECT_EQ(alone.fault, "");
      EXPECT_FALSE(alone.bl.empty());
    }
    if (with == &damaged) EXPECT_NE(alone.fault.find("WalkPairsByBaseWord"), std::string::npos) << alone.fault;
  }
  // A pair index record in the second half of the index (read by a worker thread when beside)
  // that is not one, or that points outside the pairs: the same fault, before anything is
  // written.
  for (const std::size_t field : {std::size_t(0), std::size_t(12)}) {
    std::vector<std::uint8_t> bad_index = index;
    const std::int64_t v = field == 0 ? 3 : std::int64_t(pairs.size()) + 100;
    const std::size_t at = 20 * std::size_t(n / 2 + n / 8);
    std::int32_t length;
    std::memcpy(&length, bad_index.data() + at, 4);
    ASSERT_EQ(length, 2);  // a pair index record
    std::memcpy(bad_index.data() + at + field, &v, field == 0 ? 4 : 8);
    const Outcome alone = run(pairs, false, nullptr, &bad_index), beside = run(pairs, true, nullptr, &bad_index);
    EXPECT_NE(alone.fault.find("LoadPairIndex"), std::string::npos) << alone.fault;
    EXPECT_EQ(beside.fault, alone.fault);
    EXPECT_EQ(beside.pairs, pairs);
    EXPECT_EQ(beside.bl, alone.bl);
  }
  // A group record of the first block of the group index pass, which meets it last.
  const auto poke = [](std::size_t field, std::int32_t v) {
    return [field, v](std::vector<std::uint8_t>& bytes, const std::vector<Group>& groups) {
      ASSERT_GT(groups.size(), std::size_t(4096));
      std::memcpy(bytes.data() + groups[1000].pos + 4 * field, &v, 4);
    };
  };
  const struct {
    Damage damage;
    const char* fault;
  } damages[] = {{poke(0, 0x1234), "SaveTheTypesList not OK"},
                 {poke(1, 0x0FFFFFF0), "SaveTheTypesList where1"},
                 {poke(4, 0x0FFFFFF0), "SaveTheTypesList where2"},
                 {poke(3, 1 << 20), "SaveTheTypesList not OK"}};
  for (const auto& d : damages) {
    const Outcome alone = run(pairs, false, d.damage), beside = run(pairs, true, d.damage);
    EXPECT_EQ(alone.fault, d.fault);
    EXPECT_EQ(beside.fault, d.fault);
  }
}

}  // namespace
