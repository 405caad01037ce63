// Braidlet files damaged one way at a time, each built from a small index: every row ends in a
// clear error or in files refused as incomplete, never in a crash, a hang or another result.
// Rows found by the fuzzers belong here too.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine_test_util.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

// Four pairs; with span 3 the groups are a@10 (b c), a@40 (b c), a@50 (b) and b@12 (x y).
const std::vector<FakePair> kPairs = {
    {"a", "b", {10, 40, 50, 52}}, {"a", "c", {11, 41}}, {"b", "x", {12, 44}}, {"b", "y", {13}}};
constexpr std::size_t kPairCount = 4;

using Damage = std::function<void(std::vector<std::uint8_t>&)>;

class DamagedBraidletFiles : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.file("corpus");
  std::string bp() const { return base + ".base_pairs"; }
  std::string bi() const { return base + ".base_index"; }
  std::string bl() const { return base + ".base_index_bl"; }
  std::vector<std::uint8_t> pairs, index, groups;  // the sound files

  void SetUp() override {
    BuildIndex(base, SmallCorpus());
    ASSERT_TRUE(Phase0With(base, kPairs, 3));
    ASSERT_TRUE(Phase1(base));
    pairs = ReadAll(bp());
    index = ReadAll(bi());
    groups = ReadAll(bl());
    ASSERT_TRUE(Ready());
  }
  void Restore() {
    for (const std::string& f : {bp(), bi(), bl()}) fs::remove_all(f);
    WriteAll(bp(), pairs);
    WriteAll(bi(), index);
    WriteAll(bl(), groups);
  }
  bool Ready() {
    ::alarm(60);  // a check that waits on a pipe ends the test program
    auto h = OpenHolder(base);
    const bool ready = h->BasePairsCount() > 0 && h->ReadyToShow();
    ::alarm(0);
    return ready;
  }
  // The position of pair record k, by the sound pair index.
  std::int64_t PairAt(std::size_t k) const { return Peek<std::int64_t>(index, 20 * k + 12); }
  std::int32_t Words() const { return Peek<std::int32_t>(groups, 252); }
  // The slot of a word in the sound group index.
  std::size_t SlotOf(std::uint32_t w) const {
    for (std::size_t s = 0; s < std::size_t(Words()); ++s)
      if (Peek<std::uint32_t>(groups, 256 + 16 * s) == w) return s;
    throw std::runtime_error("no slot");
  }
  std::uint32_t Number(const std::string& w) {
    auto h = OpenHolder(base);
    return WordNumber(*h, w);
  }
  // The message of the braidlet fault f raises ("" when none, "other: ..." for another error).
  template <typename F>
  static std::string FaultOf(F&& f) {
    try {
      f();
    } catch (const EBraidletFileError& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("other: ") + e.what();
    }
    return "";
  }
};

TEST_F(DamagedBraidletFiles, IncompleteOrForeignSetsAreNotReadyToShow) {
  const std::size_t sentinels = 20 * kPairCount;
  const std::size_t nodes_start = 256 + 16 * std::size_t(Words());
  const auto cut = [](std::size_t n) { return Damage([n](auto& b) { b.resize(b.size() - n); }); };
  struct Row {
    const char* name;
    std::string file;
    Damage damage;                                 // the bytes changed, or
    std::function<void(const std::string&)> make;  // the file replaced by something else
  };
  const auto fifo = [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); };
  const auto dev_zero = [](const std::string& f) { fs::create_symlink("/dev/zero", f); };
  const auto folder = [](const std::string& f) { fs::create_directory(f); };
  const std::vector<Row> rows = {
      {"zero-length pair index", bi(), [](auto& b) { b.clear(); }, nullptr},
      {"pair index cut in its records", bi(), [&](auto& b) { b.resize(sentinels - 4); }, nullptr},
      {"pair index cut in its sentinels", bi(), [&](auto& b) { b.resize(sentinels + 30); }, nullptr},
      {"pair index cut in its notes", bi(), cut(3), nullptr},
      {"pair index with bytes after its notes", bi(), [](auto& b) { b.push_back(0); }, nullptr},
      {"first sentinel past the pair records", bi(),
       [&](auto& b) { Poke<std::int64_t>(b, sentinels + 12, std::int64_t(pairs.size())); }, nullptr},
      {"second sentinel not the index's size", bi(),
       [&](auto& b) { Poke<std::int64_t>(b, sentinels + 20 + 12, std::int64_t(7)); }, nullptr},
      {"pair index linked to /dev/zero", bi(), nullptr, dev_zero},
      {"pair index a named pipe", bi(), nullptr, fifo},
      {"pair index a folder", bi(), nullptr, folder},
      {"group index cut in its node area by a node", bl(), cut(16), nullptr},
      {"group index cut inside a node", bl(), cut(8), nullptr},
      {"group index with a node more", bl(), [](auto& b) { b.insert(b.end(), 16, std::uint8_t(0xFF)); }, nullptr},
      {"group index with a group count raised", bl(),
       [&](auto& b) { Poke<std::int32_t>(b, 256 + 4, Peek<std::int32_t>(b, 256 + 4) + 1); }, nullptr},
      {"group index whose head is not zero", bl(), [](auto& b) { b[100] = 1; }, nullptr},
      {"group index with its slots cut off", bl(), [&](auto& b) { b.resize(nodes_start - 8); }, nullptr},
      {"group index linked to /dev/zero", bl(), nullptr, dev_zero},
      {"group index a named pipe", bl(), nullptr, fifo},
      {"pairs file cut in its groups", bp(), [](auto& b) { b.erase(b.end() - 28 - 4, b.end() - 28); }, nullptr},
      {"pairs file with a word more in its groups", bp(), [](auto& b) { b.insert(b.end() - 28, 4, std::uint8_t(0)); },
       nullptr},
      {"end marker with a byte changed", bp(), [](auto& b) { b[b.size() - 5] = 0; }, nullptr},
      {"pairs file a named pipe", bp(), nullptr, fifo},
      {"pairs file linked to /dev/zero", bp(), nullptr, dev_zero},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.make) {
      fs::remove(r.file);
      r.make(r.file);
    } else {
      auto b = ReadAll(r.file);
      r.damage(b);
      WriteAll(r.file, b);
    }
    EXPECT_FALSE(Ready());
    Restore();
  }
  EXPECT_TRUE(Ready());
}

TEST_F(DamagedBraidletFiles, PairRecordsThatDisagreeWithThePairIndexFailTheGroupPass) {
  const auto count_at = [&](std::size_t k) { return std::size_t(PairAt(k)) + 28; };
  const std::vector<std::pair<const char*, Damage>> rows = {
      {"a place count past its record", [&](auto& b) { Poke<std::int32_t>(b, count_at(0), 5); }},
      {"a place count short of its record", [&](auto& b) { Poke<std::int32_t>(b, count_at(2), 1); }},
      {"another collocate than the index says",
       [&](auto& b) { Poke<std::uint32_t>(b, std::size_t(PairAt(1)) + 8, 0); }},
  };
  const std::vector<std::pair<const char*, Damage>> index_rows = {
      {"a position pointing at another pair", [&](auto& b) { Poke<std::int64_t>(b, 20 * 1 + 12, PairAt(0)); }},
      {"two positions swapped",
       [&](auto& b) {
         Poke<std::int64_t>(b, 20 * 2 + 12, PairAt(3));
         Poke<std::int64_t>(b, 20 * 3 + 12, PairAt(2));
       }},
  };
  const auto run = [&](const char* name, const std::string& file, const Damage& d) {
    SCOPED_TRACE(name);
    auto b = ReadAll(file);
    d(b);
    WriteAll(file, b);
    auto h = OpenHolder(base);
    const std::string msg = FaultOf([&] { h->BuildTheTriads(); });
    EXPECT_NE(msg.find("WalkPairsByBaseWord"), std::string::npos) << msg;
    EXPECT_EQ(h->temp_int, 0);  // no group made
    h.reset();
    Restore();
  };
  for (const auto& [name, d] : rows) run(name, bp(), d);
  for (const auto& [name, d] : index_rows) run(name, bi(), d);
  ASSERT_TRUE(Phase1(base));
  EXPECT_TRUE(Ready());
}

TEST_F(DamagedBraidletFiles, ChainNodesThatPointElsewhereFailTheClusterList) {
  bool end = false;
  const std::vector<Group> g = ReadGroups(bp(), end);
  ASSERT_EQ(g.size(), 4u);
  const std::size_t slot = SlotOf(Number("a"));  // a's chain: the groups at 10, 40 and 50
  const std::size_t first = std::size_t(Peek<std::int64_t>(groups, 256 + 16 * slot + 8));
  const std::size_t second = std::size_t(Peek<std::int64_t>(groups, first + 8));
  const std::vector<std::pair<const char*, Damage>> rows = {
      {"a node at a group without the word", [&](auto& b) { Poke<std::int64_t>(b, first, g[3].pos); }},
      {"a node at a group position near the top of the range",
       [&](auto& b) { Poke<std::int64_t>(b, second, std::int64_t(0x7FFFFFFFFFFFFFF0)); }},
      {"a node inside a group record", [&](auto& b) { Poke<std::int64_t>(b, second, g[1].pos + 4); }},
  };
  for (const auto& [name, d] : rows) {
    SCOPED_TRACE(name);
    auto b = groups;
    d(b);
    WriteAll(bl(), b);
    auto h = Phase2(base, 0);
    ASSERT_TRUE(h);
    const int i = MainWordIndex(*h, "a");
    ASSERT_GE(i, 0);
    const std::string msg = FaultOf([&] { h->BuildDetailedClusterlist({i}, true); });
    EXPECT_NE(msg.find("GetACluster"), std::string::npos) << msg;
  }
  Restore();
  auto h = Phase2(base, 0);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->BuildDetailedClusterlist({MainWordIndex(*h, "a")}, true));
}

TEST_F(DamagedBraidletFiles, PhasesRefuseWhatTheyCannotWriteOrRead) {
  // A pairs file that is a folder or a pipe: the phases end without waiting, with an error
  // naming it or with the new set in its place.
  for (const auto& make : std::vector<std::function<void(const std::string&)>>{
           [](const std::string& f) { fs::create_directory(f); },
           [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }}) {
    fs::remove(bp());
    make(bp());
    ::alarm(60);
    std::string msg = FaultOf([&] {
      if (Phase0With(base, kPairs, 3)) Phase1(base);
    });
    ::alarm(0);
    if (!msg.empty()) EXPECT_NE(msg.find(bp()), std::string::npos) << msg;
    else EXPECT_EQ(ReadAll(bp()), pairs);
    fs::remove_all(bp());
    Restore();
  }
  // A token whose type number the type file does not hold: the word-pair pass names the
  // token file, and the records it had borrowed are freed once.
  auto tokens = ReadAll(base + ".tokens");
  tokens[61 + 16 * 7 + 2] ^= 0x10;
  WriteAll(base + ".tokens", tokens);
  std::string msg = FaultOf([&] { Phase0(base, 3); });
  EXPECT_NE(msg.find(base + ".tokens"), std::string::npos) << msg;
}

}  // namespace
