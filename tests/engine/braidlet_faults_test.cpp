// Damaged, foreign and unfinished braidlet files, stopped phases and failed writes: a clear
// error naming the routine, no crash or hang, the pair records kept, and never a set of files
// that phase 2 accepts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>

#include "engine_test_util.h"
#include "platform/vx_defs.h"

using namespace vx;
using namespace vxtest;

namespace {

const std::vector<FakePair> kPairs = {
    {"a", "b", {10, 40, 50, 52}}, {"a", "c", {11, 41}}, {"b", "x", {12, 44}}, {"b", "y", {13}}};

class FaultsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.file("corpus");
  std::string bp() const { return base + ".base_pairs"; }
  std::string bi() const { return base + ".base_index"; }
  std::string bl() const { return base + ".base_index_bl"; }
  void SetUp() override {
    BuildIndex(base, SmallCorpus());
    ASSERT_TRUE(Phase0With(base, kPairs, 3));
    ASSERT_TRUE(Phase1(base));
  }
  void TearDown() override {
    global_panic_state = 0;
    SetYieldHook(nullptr);
    SetYieldInterval(50);
  }
  bool Ready() {
    auto h = OpenHolder(base);
    h->BasePairsCount();
    return h->ReadyToShow();
  }
  // The temporary files of the folder (being written, or a record of renames).
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.find(".partial-") != std::string::npos || name.find(".base_commit") != std::string::npos)
        out.push_back(name);
    }
    return out;
  }
  // The message of the braidlet fault a call raises ("" when none).
  template <typename F>
  static std::string FaultOf(F&& f) {
    try {
      f();
    } catch (const EBraidletFileError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(FaultsTest, ReadyToShowRefusesShortUnfinishedAndEmptyFiles) {
  ASSERT_TRUE(Ready());
  const auto pairs = ReadAll(bp()), blv = ReadAll(bl());
  struct Case {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"pairs file of 28 bytes", [&] { WriteAll(bp(), std::vector<std::uint8_t>(pairs.begin(), pairs.begin() + 28)); }},
      {"no end marker", [&] { WriteAll(bp(), std::vector<std::uint8_t>(pairs.begin(), pairs.end() - 28)); }},
      {"end marker not starting with -1",
       [&] {
         auto b = pairs;
         Poke<std::int32_t>(b, b.size() - 28, 0);
         WriteAll(bp(), b);
       }},
      {"empty group index", [&] { WriteAll(bl(), {}); }},
      {"word count 0",
       [&] {
         auto b = blv;
         Poke<std::int32_t>(b, 252, 0);
         WriteAll(bl(), b);
       }},
      {"word slots cut off", [&] { WriteAll(bl(), std::vector<std::uint8_t>(blv.begin(), blv.begin() + 260)); }},
  };
  for (const auto& c : cases) {
    c.damage();
    EXPECT_FALSE(Ready()) << c.name;
    WriteAll(bp(), pairs);
    WriteAll(bl(), blv);
  }
  ASSERT_TRUE(Ready());
}

TEST_F(FaultsTest, FaultyPairIndexIsRefusedAndNothingIsCut) {
  const auto pairs = ReadAll(bp()), index = ReadAll(bi());
  const std::int64_t n = 4;
  std::int64_t s1;
  std::memcpy(&s1, index.data() + 20 * n + 12, 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  } cases[] = {
      {"a record with three words", [](auto& b) { Poke<std::int32_t>(b, 20, 3); }},
      {"sentinel 1 outside the file",
       [&](auto& b) { Poke<std::int64_t>(b, 20 * n + 12, std::int64_t(pairs.size()) + 100); }},
      {"sentinel 1 inside a pair record", [&](auto& b) { Poke<std::int64_t>(b, 20 * n + 12, s1 - 4); }},
      {"sentinel 1 before the header", [&](auto& b) { Poke<std::int64_t>(b, 20 * n + 12, std::int64_t(10)); }},
      {"a record pointing past the end", [&](auto& b) { Poke<std::int64_t>(b, 12, std::int64_t(pairs.size())); }},
      {"records cut off", [&](auto& b) { b.resize(50); }},
  };
  for (const auto& c : cases) {
    auto b = index;
    c.damage(b);
    WriteAll(bi(), b);
    auto h = OpenHolder(base);
    std::string msg = FaultOf([&] { h->BuildTheTriads(); });
    EXPECT_NE(msg.find("LoadPairIndex"), std::string::npos) << c.name << ": " << msg;
    h.reset();
    EXPECT_EQ(ReadAll(bp()), pairs) << c.name;  // nothing cut
    WriteAll(bi(), index);
  }
  ASSERT_TRUE(Phase1(base));
  EXPECT_TRUE(Ready());
}

TEST_F(FaultsTest, WrongPairMarkerStopsTheWalkAndKeepsThePairRecords) {
  auto pairs = ReadAll(bp());
  const auto index = ReadAll(bi());
  std::int64_t second, s1;
  std::memcpy(&second, index.data() + 20 + 12, 8);
  std::memcpy(&s1, index.data() + 4 * 20 + 12, 8);
  Poke<std::int32_t>(pairs, std::size_t(second), 0x1234);
  WriteAll(bp(), pairs);
  auto h = OpenHolder(base);
  std::string msg = FaultOf([&] { h->BuildTheTriads(); });
  EXPECT_NE(msg.find("WalkPairsByBaseWord"), std::string::npos) << msg;
  h.reset();
  // Phase 1 worked on copies: the files it read stay as they were, and the copies are gone.
  EXPECT_EQ(ReadAll(bp()), pairs);
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

TEST_F(FaultsTest, ForeignHeaderCountsAsFaulty) {
  auto pairs = ReadAll(bp());
  pairs[0] ^= 0xFF;
  WriteAll(bp(), pairs);
  auto h = OpenHolder(base);
  EXPECT_EQ(h->BasePairsCount(), -1);
  EXPECT_FALSE(h->BuildTheTriads());
  h.reset();
  EXPECT_EQ(ReadAll(bp()), pairs);
  // A missing companion answers as a missing result and opens nothing.
  std::filesystem::remove(bi());
  auto g = OpenHolder(base);
  EXPECT_EQ(g->BasePairsCount(), 0);
  EXPECT_FALSE(g->base_pairs_index);
}

TEST_F(FaultsTest, DamagedChainsAndSlotsRaiseNamedErrors) {
  const auto blv = ReadAll(bl());
  std::int32_t n;
  std::memcpy(&n, blv.data() + 252, 4);
  const std::size_t nodes = 256 + 16 * std::size_t(n);
  ASSERT_GT(blv.size(), nodes + 32);
  // Find a slot whose chain has at least two nodes.
  std::size_t slot = 0, first = 0;
  for (std::size_t s = 0; s < std::size_t(n); ++s) {
    std::int32_t groups;
    std::int64_t start;
    std::memcpy(&groups, blv.data() + 256 + 16 * s + 4, 4);
    std::memcpy(&start, blv.data() + 256 + 16 * s + 8, 8);
    if (groups >= 2) {
      slot = s;
      first = std::size_t(start);
      break;
    }
  }
  ASSERT_GT(first, 0u);
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* routine;
    bool at_main_words;
    bool ready = true;  // the completeness check does not see the fault
  } cases[] = {
      {"a chain that loops", [&](auto& b) { Poke<std::int64_t>(b, first + 8, std::int64_t(first)); },
       "CollectClustersOfBaseWord", false},
      {"a chain past the end", [&](auto& b) { Poke<std::int64_t>(b, first + 8, std::int64_t(b.size()) + 16 * 8); },
       "CollectClustersOfBaseWord", false},
      {"a node pointing at no group", [&](auto& b) { Poke<std::int64_t>(b, first, std::int64_t(61)); }, "GetACluster",
       false},
      {"a slot starting past the end",
       [&](auto& b) { Poke<std::int64_t>(b, 256 + 16 * slot + 8, std::int64_t(b.size()) + 32); },
       "GetIndexABLFileWordAndPlaceInBPI", true, false},
      {"a placeholder slot", [&](auto& b) { Poke<std::uint32_t>(b, 256 + 16 * slot, 0xFFFFFFFFu); },
       "GetIndexABLFileWordAndPlaceInBPI", true},
  };
  for (const auto& c : cases)
    for (const bool beside : {false, true}) {
      auto b = blv;
      c.damage(b);
      WriteAll(bl(), b);
      auto h = OpenHolder(base);
      if (beside) h->cluster_walk = {0, 7};  // the groups read by a worker thread
      ASSERT_GT(h->BasePairsCount(), 0);
      ASSERT_EQ(h->ReadyToShow(), c.ready) << c.name;
      std::string msg;
      if (c.at_main_words) {
        msg = FaultOf([&] { h->BuildMainWords(); });
      } else {
        h->BuildMainWords();
        int idx = -1;
        for (int i = 0; i < h->MainWords->Count(); ++i)
          if (h->MainWords->GetOne(i).based_on == int(slot)) idx = i;
        ASSERT_GE(idx, 0) << c.name;
        msg = FaultOf([&] { h->BuildDetailedClusterlist({idx}, true); });
      }
      EXPECT_NE(msg.find(c.routine), std::string::npos) << c.name << (beside ? " (beside)" : "") << ": " << msg;
      WriteAll(bl(), blv);
    }
}

// A phase 1 stopped or failed at any moment leaves the complete set it started from as it
// was, and no file of its own; the staged pairs it groups stay for the next run.
TEST_F(FaultsTest, StoppedOrFailedPhaseOneKeepsTheCompleteSet) {
  ASSERT_TRUE(Ready());
  const auto pairs = ReadAll(bp()), index = ReadAll(bi()), blv = ReadAll(bl());
  ASSERT_TRUE(Phase0With(base, kPairs, 1));  // the same pairs with another span, staged
  static int yields = 0, stop_at = 0;
  SetYieldInterval(0);
  auto run_stopped = [&](int at) {
    auto h = OpenHolder(base);
    yields = 0;
    stop_at = at;
    SetYieldHook([] {
      if (++yields >= stop_at) global_panic_state = 2;
    });
    bool ok = h->BuildTheTriads();
    SetYieldHook(nullptr);
    return ok;
  };
  const auto unchanged = [&] {
    EXPECT_EQ(ReadAll(bp()), pairs);
    EXPECT_EQ(ReadAll(bi()), index);
    EXPECT_EQ(ReadAll(bl()), blv);
    EXPECT_TRUE(Ready());
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(bp() + ".staged"));
  };
  int stops = 0;
  for (int at = 1;; ++at) {
    ASSERT_LT(at, 10000);
    const bool ok = run_stopped(at);
    global_panic_state = 0;
    if (ok) break;  // the stop came too late: the pass finished
    ++stops;
    SCOPED_TRACE(at);
    unchanged();
  }
  EXPECT_GT(stops, 1);
  // A group index step that fails (more groups asked for than were written).
  {
    auto h = OpenHolder(base);
    ASSERT_TRUE(h->BuildTheTriads());
    h->temp_int += 3;
    std::string msg = FaultOf([&] { h->ConstructReferences(); });
    EXPECT_EQ(msg, "SaveTheTypesList not OK");
  }
  unchanged();
  ASSERT_TRUE(Phase1(base));
  EXPECT_TRUE(Ready());
  EXPECT_NE(ReadAll(bp()), pairs);
  EXPECT_FALSE(std::filesystem::exists(bp() + ".staged"));
}

// A stopped phase 0 has only some of the corpus's pairs: it stages none of them, and the staged
// pairs and the complete set of earlier runs stay.
TEST_F(FaultsTest, StoppedPhaseZeroStagesNothingAndKeepsWhatWasThere) {
  const auto pairs = ReadAll(bp());
  ASSERT_TRUE(Phase0With(base, kPairs, 1));
  const auto staged = ReadAll(bp() + ".staged");
  auto h = OpenHolder(base);
  bool ok = h->StartBuildingIndexPairsWith([&](const TOnSetOfIndexCollocateTokensHandler& cb) {
    TIndexCollocatesPairedRec r;
    r.word_type_number = WordNumber(*h, "b");
    r.n_files = 1;
    r.wheres = std::make_unique<T1LongintList>(T1LongintList{3});
    cb(h->IndexHandler.get(), WordNumber(*h, "a"), 6, r);
    global_panic_state = 1;
  });
  global_panic_state = 0;
  EXPECT_FALSE(ok);
  h.reset();
  auto g = OpenHolder(base);
  EXPECT_EQ(g->BasePairsCount(), 4);  // the complete set's
  EXPECT_TRUE(g->ReadyToShow());
  g->SelectPairsFor(1);
  EXPECT_EQ(g->BasePairsCount(), 4);  // the staged pairs of the run before
  g.reset();
  EXPECT_EQ(ReadAll(bp()), pairs);
  EXPECT_EQ(ReadAll(bp() + ".staged"), staged);
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// Files may grow to a few kilobytes only: the phase's writes beyond that fail, as on a full
// disk. The phase fails and the complete set stays as it was.
TEST_F(FaultsTest, FailedWritesFailThePhaseAndKeepTheCompleteSet) {
  struct sigaction ign {
  }, old{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto limit_files_to = [&](std::int64_t bytes) {
    rlimit lim = saved;
    lim.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &lim);
  };
  const auto pairs = ReadAll(bp()), index = ReadAll(bi()), blv = ReadAll(bl());
  // Two collocates of "a" at every place from 0: a group at every other place.
  std::vector<FakePair> many;
  for (const char* c : {"b", "c"}) {
    FakePair p{"a", c, {}};
    for (int k = 0; k < 1500; ++k) p.places.push_back(k);
    many.push_back(p);
  }
  for (const bool in_phase_one : {false, true}) {
    SCOPED_TRACE(in_phase_one ? "phase 1" : "phase 0");
    std::int64_t limit = 4096;
    if (in_phase_one) {
      ASSERT_TRUE(Phase0With(base, many));
      limit = std::int64_t(std::filesystem::file_size(bp() + ".staged")) + 1024;
    }
    limit_files_to(limit);
    bool threw = false;
    try {
      if (in_phase_one) Phase1(base);
      else Phase0With(base, many);
    } catch (const EStreamError&) {
      threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(threw);
    EXPECT_TRUE(Ready());
    EXPECT_EQ(ReadAll(bp()), pairs);
    EXPECT_EQ(ReadAll(bi()), index);
    EXPECT_EQ(ReadAll(bl()), blv);
    for (const std::string& f : TemporaryFiles()) EXPECT_NE(f.find(".staged"), std::string::npos) << f;
  }
  sigaction(SIGXFSZ, &old, nullptr);
}

TEST(HolderLife, FreeingAHolderThatOpenedNothing) {
  auto h = std::make_unique<T_WholeBraidletHolder>();
  EXPECT_EQ(h->BasePairsCount(), 0);
  EXPECT_FALSE(h->ReadyToShow());
  h.reset();
}

}  // namespace
