// Rebuilding the braidlet files over a complete set: runs killed at any moment, two runs on one
// index at once, readers while a new set is put in place, the write lock and its refusal, and
// what a killed run leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine_test_util.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"

using namespace vx;
using namespace vxtest;

namespace {

namespace fs = std::filesystem;

// The bytes of a set of braidlet files that a build decides: the pairs, the pair index up to
// its notes (which hold the time of the build) and the group index.
struct SetBytes {
  std::vector<std::uint8_t> pairs, index, bl;
  bool operator==(const SetBytes&) const = default;
};

std::vector<std::uint8_t> ReadHandle(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  std::vector<std::uint8_t> b(std::size_t(st.st_size));
  if (::pread(fd, b.data(), b.size(), 0) != ssize_t(b.size())) b.clear();
  return b;
}

SetBytes Decided(std::vector<std::uint8_t> pairs, std::vector<std::uint8_t> index, std::vector<std::uint8_t> bl) {
  std::int32_t n = 0;
  if (pairs.size() >= 61) std::memcpy(&n, pairs.data() + 57, 4);
  const std::size_t head = 20 * std::size_t(std::max(0, n) + 2);
  if (index.size() > head) index.resize(head);
  return {std::move(pairs), std::move(index), std::move(bl)};
}

SetBytes ReadSet(const std::string& base) {
  return Decided(ReadAll(base + ".base_pairs"), ReadAll(base + ".base_index"), ReadAll(base + ".base_index_bl"));
}

// The set a holder ready to show has open.
SetBytes OpenSet(T_WholeBraidletHolder& h) {
  TBasePairsIndex& bp = *h.base_pairs_index;
  return Decided(ReadHandle(bp.Handle()), ReadHandle(bp.indexfile->Handle()), ReadHandle(bp.indexBLfile->Handle()));
}

// Runs f in a child process; the child's exit code, or minus the signal that ended it.
pid_t StartChild(const std::function<int()>& f) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 101;
    try {
      rc = f();
    } catch (const EBraidletBusyError& e) {
      rc = 3;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    }
    std::fflush(nullptr);
    ::_exit(rc);
  }
  return pid;
}
int WaitChild(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
int InChild(const std::function<int()>& f) { return WaitChild(StartChild(f)); }

// Pairs of every word of the small corpus with every other, three places each: enough for
// phase 0 to yield now and then.
std::vector<FakePair> ManyPairs() {
  const std::vector<std::string> words = {"w", "a", "b", "c", "x", "y", "z", "p", "q", "r", "s", "t", "u", "v"};
  std::vector<FakePair> out;
  for (std::size_t i = 0; i < words.size(); ++i)
    for (std::size_t j = 0; j < words.size(); ++j)
      if (i != j) out.push_back({words[i], words[j], {std::int32_t(3 * i + j), std::int32_t(40 + i + 2 * j), 90}});
  return out;
}
const std::vector<FakePair> kFewPairs = {
    {"a", "b", {10, 40, 50, 52}}, {"a", "c", {11, 41}}, {"b", "x", {12, 44}}, {"b", "y", {13}}};

int yield_count = 0, kill_at_yield = 0, put_steps = 0;

class SafetyTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.file("corpus");
  TBraidletNames names = BraidletNamesOf(base + ".base_pairs");
  void SetUp() override { BuildIndex(base, SmallCorpus()); }
  void TearDown() override {
    SetYieldHook(nullptr);
    SetPutInPlaceHookForTests(nullptr);
    SetYieldInterval(50);
    global_panic_state = 0;
  }
  // The set a reader finds ready to show, or none.
  std::optional<SetBytes> Shown() {
    auto h = OpenHolder(base);
    if (h->BasePairsCount() <= 0 || !h->ReadyToShow()) return std::nullopt;
    return OpenSet(*h);
  }
  // Files of the folder that are not the index's, the complete set's or the lock.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.find(".partial-") != std::string::npos || name.find(".base_commit") != std::string::npos)
        out.push_back(name);
    }
    return out;
  }
  void Restore(const std::vector<std::vector<std::uint8_t>>& files) {
    WriteAll(names.pairs, files[0]);
    WriteAll(names.index, files[1]);
    WriteAll(names.bl, files[2]);
    fs::remove(names.staged_pairs);
    fs::remove(names.staged_index);
  }
  std::vector<std::vector<std::uint8_t>> Files() const {
    return {ReadAll(names.pairs), ReadAll(names.index), ReadAll(names.bl)};
  }
};

// A rebuild killed at any moment, between two renames too, leaves the complete set it started
// from or the new one, and the next run removes what the killed run left.
TEST_F(SafetyTest, KilledRebuildLeavesTheOldOrTheNewCompleteSet) {
  const std::vector<FakePair> many = ManyPairs();
  ASSERT_TRUE(Phase0With(base, many, 5));
  ASSERT_TRUE(Phase1(base));
  const SetBytes rebuilt = ReadSet(base);
  ASSERT_TRUE(Phase0With(base, kFewPairs, 3));
  ASSERT_TRUE(Phase1(base));
  const SetBytes old = ReadSet(base);
  const auto old_files = Files();
  ASSERT_NE(old, rebuilt);

  const auto rebuild = [&] {
    SetYieldInterval(0);
    SetYieldHook([] {
      if (++yield_count == kill_at_yield) ::raise(SIGKILL);
    });
    return Phase0With(base, many, 5) && Phase1(base) ? 0 : 1;
  };
  // How many yields and put-in-place steps a whole rebuild takes.
  int yields = 0, steps_total = 0;
  {
    const std::string counts = dir.file("counts");
    ASSERT_EQ(InChild([&] {
                kill_at_yield = -1;
                SetPutInPlaceHookForTests([](int) { ++put_steps; });
                const int rc = rebuild();
                WriteText(counts, std::to_string(yield_count) + " " + std::to_string(put_steps));
                return rc;
              }),
              0);
    const std::vector<std::uint8_t> text = ReadAll(counts);
    ASSERT_EQ(std::sscanf(std::string(text.begin(), text.end()).c_str(), "%d %d", &yields, &steps_total), 2);
    ASSERT_GT(yields, 20);
    ASSERT_EQ(steps_total, 3 + 4);  // record and two renames of phase 0, record and three of phase 1
    EXPECT_EQ(Shown(), rebuilt);
  }
  struct Point {
    int yield, step;
  };
  std::vector<Point> points;
  // (Worker threads take some of the work, so a run may yield a little less.)
  for (int k = 0; k < 12; ++k) points.push_back({1 + k * (yields * 9 / 10) / 11, 0});
  for (int s = 1; s <= steps_total; ++s) points.push_back({0, s});
  int kept = 0, replaced = 0;
  for (const Point& p : points) {
    SCOPED_TRACE("killed at yield " + std::to_string(p.yield) + ", put-in-place step " + std::to_string(p.step));
    Restore(old_files);
    const int rc = InChild([&] {
      kill_at_yield = p.yield;
      static int kill_at_step;
      kill_at_step = p.step;
      SetPutInPlaceHookForTests([](int) {
        if (++put_steps == kill_at_step) ::raise(SIGKILL);
      });
      return rebuild();
    });
    EXPECT_EQ(rc, -SIGKILL);
    const std::optional<SetBytes> shown = Shown();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(*shown == old || *shown == rebuilt);
    (*shown == old ? kept : replaced)++;
    // The next run finds nothing of the killed one's but its staged pairs.
    TBraidletWriteLock::Take(names);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(replaced, 0);
}

// Two runs of both phases on one index at once, while a reader opens the set again and again,
// each run holding the lock over its phases (as the command-line tool does) or a lock per phase
// (as the window takes it): the set is that of one run (phase 1 groups with the span its pairs
// were counted with, whoever's pairs it finds staged), and the reader never sees a mix.
TEST_F(SafetyTest, TwoRunsAtOnceEndWithTheSetOfOneAndReadersNeverSeeAMix) {
  const std::vector<FakePair> many = ManyPairs();
  ASSERT_TRUE(Phase0With(base, many, 5));
  ASSERT_TRUE(Phase1(base));
  const SetBytes many5 = ReadSet(base);
  ASSERT_TRUE(Phase0With(base, kFewPairs, 3));
  ASSERT_TRUE(Phase1(base));
  const SetBytes few3 = ReadSet(base);
  const std::vector<SetBytes> sets = {few3, many5};
  const auto start = Files();
  const std::string stop = dir.file("stop");
  for (const bool one_lock : {true, false}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(one_lock ? "one lock per run" : "a lock per phase") + ", round " +
                   std::to_string(round));
      Restore(start);
      fs::remove(stop);
      int go[2];
      ASSERT_EQ(::pipe(go), 0);
      const auto run = [&](const std::vector<FakePair>& pairs, int span) {
        return StartChild([&, span] {
          // Settings of its own: the other run's choice of span does not come into this one.
          SetupTarnbufSharingAt(dir.file("settings" + std::to_string(span) + ".db"));
          ::close(go[1]);
          char c;
          (void)::read(go[0], &c, 1);  // all start together
          std::shared_ptr<TBraidletWriteLock> lock;
          if (one_lock) lock = TBraidletWriteLock::Take(names, -1);
          return Phase0With(base, pairs, span, -1) && Phase1(base, -1) ? 0 : 1;
        });
      };
      const pid_t a = run(kFewPairs, 3), b = run(many, 5);
      const pid_t reader = StartChild([&] {
        ::close(go[1]);
        char c;
        (void)::read(go[0], &c, 1);
        int seen = 0;
        while (!fs::exists(stop) || seen == 0) {
          const std::optional<SetBytes> s = Shown();
          if (!s) continue;
          if (std::find(sets.begin(), sets.end(), *s) == sets.end()) return 2;  // a mix
          ++seen;
        }
        return 0;
      });
      ::close(go[0]);
      ::close(go[1]);
      EXPECT_EQ(WaitChild(a), 0);
      EXPECT_EQ(WaitChild(b), 0);
      WriteText(stop, "");
      EXPECT_EQ(WaitChild(reader), 0);
      const SetBytes now = ReadSet(base);
      EXPECT_TRUE(now == few3 || now == many5);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
  }
}

// A run refused while another holds the lock, and the stale files of a killed run removed
// once no run holds it: only this index's, and only the temporary ones.
TEST_F(SafetyTest, SecondWriterIsRefusedAndStaleFilesGoWhenTheLockIsFree) {
  ASSERT_TRUE(Phase0With(base, kFewPairs, 3));
  ASSERT_TRUE(Phase1(base));
  const auto files = Files();
  const std::vector<std::string> stale = {"corpus.base_index_bl.partial-Ab12Cd", "corpus.base_pairs.partial-000000",
                                          "corpus.base_index.partial-zzzzzz", ".corpus.base_commit.tmp12345"};
  const std::vector<std::string> kept = {"other.base_index_bl.partial-Ab12Cd", "corpus.base_index_bl.partial-Ab12C",
                                         "corpus.base_index_bl.partial-Ab12Cd.mine", "corpus.base_pairs.old"};
  for (const auto& f : stale) WriteText(dir.file(f), "x");
  for (const auto& f : kept) WriteText(dir.file(f), "x");

  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = StartChild([&] {
    auto lock = TBraidletWriteLock::Take(names);
    (void)::write(held[1], "1", 1);
    char c;
    (void)::read(release[0], &c, 1);
    return 0;
  });
  char c;
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  // The holder took the lock anew: the stale files went then.
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(dir.file(f))) << f;
  for (const auto& f : stale) WriteText(dir.file(f), "x");
  std::string refused;
  try {
    Phase1(base);
  } catch (const EBraidletBusyError& e) {
    refused = e.what();
  }
  EXPECT_NE(refused.find(names.pairs), std::string::npos) << refused;
  EXPECT_NE(refused.find("process " + std::to_string(holder)), std::string::npos) << refused;
  EXPECT_THROW(Phase0With(base, kFewPairs), EBraidletBusyError);
  for (const auto& f : stale) EXPECT_TRUE(fs::exists(dir.file(f))) << f;  // the holder's, maybe
  EXPECT_EQ(Files(), files);
  EXPECT_TRUE(Shown());  // readers need no lock

  ASSERT_EQ(::write(release[1], "1", 1), 1);
  EXPECT_EQ(WaitChild(holder), 0);
  ASSERT_TRUE(Phase1(base));
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(dir.file(f))) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(dir.file(f))) << f;
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

// A holder showing a result keeps reading the set it opened while a new one replaces it.
TEST_F(SafetyTest, OpenResultKeepsItsSetWhenANewOneIsPutInPlace) {
  ASSERT_TRUE(Phase0With(base, kFewPairs, 3));
  ASSERT_TRUE(Phase1(base));
  auto shown = Phase2(base, 0);
  ASSERT_TRUE(shown);
  ASSERT_GT(shown->MainWords->Count(), 0);
  const auto clusters = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < shown->MainWords->Count(); ++i) {
      shown->BuildDetailedClusterlist({i}, true);
      for (int k = 0; k < shown->DetailedClusterList->Count(); ++k)
        out.push_back(shown->DetailedClusterList->GetOne(k).cluster());
    }
    return out;
  };
  const std::vector<std::string> before = clusters();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(Phase0With(base, ManyPairs(), 5));
  ASSERT_TRUE(Phase1(base));
  EXPECT_EQ(clusters(), before);
  EXPECT_NE(*Shown(), OpenSet(*shown));
}

// A put-in-place record that is not one of this program's, and a lock file that is a link or
// not a regular file: refused with a message naming them, nothing followed or moved.
TEST_F(SafetyTest, ForeignRecordsAndLockFilesAreRefused) {
  ASSERT_TRUE(Phase0With(base, kFewPairs, 3));
  ASSERT_TRUE(Phase1(base));
  ASSERT_TRUE(Phase0With(base, ManyPairs(), 5));  // staged pairs a record could move
  const auto files = Files();
  const auto tokens = ReadAll(base + ".tokens");
  const std::string magic = "VX32 braidlet put-in-place 1\n";
  const struct {
    const char* name;
    std::string record;
  } records[] = {
      {"empty", ""},
      {"another first line", "put-in-place\ncorpus.base_pairs.staged\tcorpus.base_pairs\n"},
      {"a move onto the index", magic + "corpus.base_pairs.staged\tcorpus.tokens\n"},
      {"a move from outside the folder", magic + "../corpus.base_pairs.staged\tcorpus.base_pairs\n"},
      {"a move without a target", magic + "corpus.base_pairs.staged\n"},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(r.name);
    WriteText(names.journal, r.record);
    std::string msg;
    try {
      Phase1(base);
    } catch (const EBraidletFileError& e) {
      msg = e.what();
    }
    EXPECT_NE(msg.find(names.journal), std::string::npos) << msg;
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(ReadAll(base + ".tokens"), tokens);
    EXPECT_TRUE(fs::exists(names.staged_pairs));
  }
  fs::remove(names.journal);
  EXPECT_TRUE(Shown());

  const std::string elsewhere = dir.file("elsewhere");
  WriteText(elsewhere, "keep");
  fs::remove(names.lock);
  fs::create_symlink(elsewhere, names.lock);
  EXPECT_THROW(Phase1(base), EFOpenError);
  EXPECT_EQ(ReadAll(elsewhere), std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}));
  fs::remove(names.lock);
  ASSERT_EQ(::mkfifo(names.lock.c_str(), 0600), 0);
  EXPECT_THROW(Phase1(base), EFOpenError);  // at once, not blocked on the pipe
  fs::remove(names.lock);
  EXPECT_EQ(Files(), files);
  ASSERT_TRUE(Phase1(base));
  EXPECT_EQ(::access(names.lock.c_str(), F_OK), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(names.lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
