#include <atomic>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vx_lists.h"
#include "platform/vx_parts.h"
#include "platform/vx_timing.h"
#include "support/test_support.h"

using namespace vx;

TEST(Timing, DecodeTimeSplitsASpan) {
  struct Case {
    std::int64_t ms;
    std::int64_t h;
    int m, s, milli;
  } cases[] = {
      {0, 0, 0, 0, 0},      {150, 0, 0, 0, 150},   {45000, 0, 0, 45, 0},
      {125000, 0, 2, 5, 0}, {3600000, 1, 0, 0, 0}, {90000000, 25, 0, 0, 0},  // past a day: no wrap
      {-5, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TDecodedTime t = DecodeTime(c.ms);
    EXPECT_EQ(t.hours, c.h) << c.ms;
    EXPECT_EQ(t.minutes, c.m) << c.ms;
    EXPECT_EQ(t.seconds, c.s) << c.ms;
    EXPECT_EQ(t.milliseconds, c.milli) << c.ms;
  }
  StartTiming();
  Global_process_times[kListBraidlet] = -1;
  std::int64_t took = StopTiming(kListBraidlet);
  EXPECT_GE(took, 0);
  EXPECT_EQ(Global_process_times[kListBraidlet], took);
}

namespace {
int g_yields = 0;
void count_yield() { ++g_yields; }
}  // namespace

TEST(SortYieldingList, StableSortThatYieldsAndFinds) {
  struct Item {
    int key, order;
  };
  T3SortYieldingList<Item> l;
  for (int i = 0; i < 60000; ++i) l.Emplace(Item{(i * 7919) % 1000, i});
  g_yields = 0;
  SetYieldHook(count_yield);
  SetYieldInterval(0);
  l.Sort([](const Item& a, const Item& b) { return a.key - b.key; });
  SetYieldHook(nullptr);
  SetYieldInterval(30);
  EXPECT_GT(g_yields, 0);
  for (int i = 1; i < l.Count(); ++i) {
    ASSERT_LE(l[i - 1].key, l[i].key);
    if (l[i - 1].key == l[i].key) {
      ASSERT_LT(l[i - 1].order, l[i].order);  // stable
    }
  }
  auto by_key = [](const Item& it, int k) { return it.key - k; };
  int at = -1;
  ASSERT_TRUE(l.Find(500, by_key, at));
  EXPECT_EQ(l[at].key, 500);
  T3SortYieldingList<Item> small;
  small.Emplace(Item{1, 0});
  small.Emplace(Item{5, 0});
  EXPECT_FALSE(small.Find(3, by_key, at));
  EXPECT_EQ(at, 1);
  EXPECT_FALSE(small.Find(9, by_key, at));
  EXPECT_EQ(at, 2);
  small.Sort([](const Item& a, const Item& b) { return a.key - b.key; }, true);
  EXPECT_EQ(small[0].key, 5);
  auto taken = small.Extract(0);
  EXPECT_EQ(taken->key, 5);
  EXPECT_EQ(small.Count(), 1);
}

TEST(ShuffledNumbers, APermutationRepeatableBySeed) {
  for (std::int32_t n : {0, 1, 2, 1000}) {
    TShuffledNumbers s(n);
    std::vector<std::int32_t> v = s.Numbers();
    std::sort(v.begin(), v.end());
    std::vector<std::int32_t> want(static_cast<std::size_t>(n));
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(v, want) << n;
  }
  EXPECT_EQ(TShuffledNumbers(1000, 7).Numbers(), TShuffledNumbers(1000, 7).Numbers());
  EXPECT_NE(TShuffledNumbers(1000, 7).Numbers(), TShuffledNumbers(1000, 8).Numbers());
  EXPECT_EQ(TShuffledNumbers(-3).Count(), 0);
  // Shuffled, not sorted: the first numbers are not 0, 1, 2, ...
  TShuffledNumbers s(1000);
  int in_place = 0;
  for (int i = 0; i < 1000; ++i) in_place += s[i] == i;
  EXPECT_LT(in_place, 20);
}

TEST(Parts, EveryPartRunsOnceAndTheFirstFailureIsThrownAfterAll) {
  for (std::size_t parts : {std::size_t(0), std::size_t(1), std::size_t(4)}) {
    std::vector<int> ran(parts, 0);
    std::thread::id caller = std::this_thread::get_id(), first{};
    vx::RunInParts(parts, [&](std::size_t q) {
      ++ran[q];
      if (q == 0) first = std::this_thread::get_id();
    });
    EXPECT_EQ(ran, std::vector<int>(parts, 1));
    if (parts > 0) EXPECT_EQ(first, caller);  // part 0 on the calling thread
  }
  std::vector<int> ran(3, 0);
  try {
    vx::RunInParts(3, [&](std::size_t q) {
      ++ran[q];
      if (q >= 1) throw std::runtime_error("part " + std::to_string(q));
    });
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 1");
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(vx::PartsFor(10, 100), 1u);
  EXPECT_LE(vx::PartsFor(1000000, 100), 4u);
  EXPECT_GE(vx::PartsFor(1000000, 100), 1u);
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(vx::PartsFor(1000000, 100, 8), std::min<std::size_t>(8, cores));
  EXPECT_EQ(vx::PartsFor(1000000, 100, 0), 1u);
}

// A job on a worker thread runs once while the caller goes on; Wait gives what it threw, once.
TEST(Parts, AJobBesideRunsOnceAndItsFailureIsThrownByWait) {
  int ran = 0;
  std::thread::id where{};
  {
    vx::TJobBeside job([&] {
      ++ran;
      where = std::this_thread::get_id();
    });
    job.Wait();
    job.Wait();
  }
  EXPECT_EQ(ran, 1);
  EXPECT_NE(where, std::thread::id{});
  vx::TJobBeside failing([] { throw std::runtime_error("job"); });
  EXPECT_THROW(failing.Wait(), std::runtime_error);
  EXPECT_NO_THROW(failing.Wait());
  {
    vx::TJobBeside dropped([] { throw std::runtime_error("never seen"); });
  }  // waited for, not thrown
}

TEST(Parts, EveryPartRunsWhenThreadsCannotStart) {
  VX_SKIP_UNDER_TSAN("its shadow memory for a new thread does not fit under the data-size limit");
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        // Too little data room for a new thread's stack (a stack kept from an earlier thread
        // may still serve): the parts whose threads cannot start run on this thread.
        long kb = -1;
        if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
          char line[256];
          while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmData:", 7) == 0) kb = std::atol(line + 7);
          std::fclose(f);
        }
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = rlim_t(kb + 1024) << 10;
        if (kb < 0 || setrlimit(RLIMIT_DATA, &lim) != 0) std::_Exit(2);
        std::vector<int> ran(16, 0);
        vx::RunInParts(16, [&](std::size_t q) { ++ran[q]; });
        int beside = 0;
        vx::TJobBeside job([&] { ++beside; });
        job.Wait();
        std::_Exit(ran == std::vector<int>(16, 1) && beside == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Jobs made ahead on worker threads are taken in order, each made exactly once, by a worker or
// by the taker; a job that throws on a worker raises at its turn; the workers stay within the
// ahead limit and near the budget of costs, and end at Finish, also when jobs are left.
TEST(Parts, JobsMadeAheadAreTakenInOrder) {
  for (const std::size_t helpers : {std::size_t(0), std::size_t(3)}) {
    constexpr std::size_t kJobs = 200;
    // Job j costs j % 7, and at most 10 may be in flight on the workers: but for the job the
    // taker waits for, which a worker may claim whatever is in flight, they hold at most 10 + 6.
    std::vector<std::size_t> costs(kJobs);
    for (std::size_t j = 0; j < kJobs; ++j) costs[j] = j % 7;
    vx::TReadyAhead ahead(kJobs, 4, 10, costs);
    std::vector<std::atomic<int>> made(kJobs), by_worker(kJobs);
    std::atomic<std::size_t> in_flight{0}, most_in_flight{0};
    const auto make = [&](std::size_t j) {
      ++made[j];
      if (j == 150) throw std::runtime_error("job 150");
    };
    const auto on_worker = [&](std::size_t j) {
      by_worker[j] = 1;
      const std::size_t now = in_flight += costs[j];
      std::size_t most = most_in_flight;
      while (now > most && !most_in_flight.compare_exchange_weak(most, now)) {
      }
      make(j);
    };
    std::vector<std::size_t> taken;
    std::string failed;
    vx::RunInParts(1 + helpers, [&](std::size_t part) {
      if (part > 0) return ahead.Help(on_worker);
      for (std::size_t j = 0; j < kJobs; ++j) {
        try {
          const vx::TReadyAhead::TTaken t = ahead.Take(j);
          ASSERT_NE(t, vx::TReadyAhead::TTaken::kStopped);
          if (t == vx::TReadyAhead::TTaken::kYours) make(j);
        } catch (const std::runtime_error& e) {
          failed = e.what();
          break;
        }
        // Made, and never more than 4 jobs ahead of this one.
        ASSERT_EQ(made[j].load(), 1) << j;
        for (std::size_t k = j + 5; k < kJobs; ++k) ASSERT_EQ(made[k].load(), 0) << j << " " << k;
        taken.push_back(j);
        if (by_worker[j]) in_flight -= costs[j];
        ahead.Release(j);
      }
      ahead.Finish();
    });
    EXPECT_EQ(failed, "job 150");
    ASSERT_EQ(taken.size(), 150u);
    for (std::size_t j = 0; j < 150; ++j) EXPECT_EQ(taken[j], j);
    for (std::size_t j = 0; j < kJobs; ++j) EXPECT_LE(made[j].load(), 1) << j;
    EXPECT_LE(most_in_flight.load(), 16u);
    EXPECT_TRUE(ahead.Abandoned());
  }
}
