/*
 * Spreads work over threads in three ways: a job cut into parts, a single job run beside the
 * caller, and numbered jobs made ahead of the one consumer that takes them in order. In the last,
 * helper threads loop in Help while the consumer calls Take and then Release for each job, and
 * Finish at the end. An exception in a worker is stored and raised again in the thread that
 * collects the result.
 */
#include "platform/vx_parts.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vx_defs.h"

namespace vx {

// Part 0 runs on the calling thread, so one part starts no thread. Each part writes only its own
// slot of failed, which therefore needs no lock.
void RunInParts(std::size_t parts, const std::function<void(std::size_t part)>& run) {
  if (parts == 0) return;
  std::vector<std::exception_ptr> failed(parts);
  auto one = [&](std::size_t q) {
    try {
      run(q);
    } catch (...) {  // carried to the caller, raised once every part has ended
      failed[q] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> here;  // parts whose thread could not be started
  try {
    threads.reserve(parts - 1);
  } catch (const std::bad_alloc&) {
    for (std::size_t q = 1; q < parts; ++q) here.push_back(q);
  }
  if (here.empty())
    for (std::size_t q = 1; q < parts; ++q) {
      try {
        threads.emplace_back(one, q);
      } catch (const std::system_error&) {
        here.push_back(q);
      }
    }
  one(0);
  for (std::size_t q : here) one(q);
  for (std::thread& t : threads) t.join();
  // The lowest-numbered failure wins: if parts 2 and 5 fail, part 2's exception is raised and the
  // other is dropped.
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

TJobBeside::TJobBeside(std::function<void()> job) : job_(std::move(job)) {
  try {
    // Started in the body, when the members that run() uses are already initialised. The thread
    // holds this, so the object must stay in place until it is joined.
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // run by Wait
  }
}

TJobBeside::~TJobBeside() {
  // Destroying a joinable std::thread ends the program. An error that Wait has not collected is
  // lost here.
  if (thread_.joinable()) thread_.join();
}

void TJobBeside::run() {
  try {
    job_();
  } catch (...) {  // the thread's entry: carried to Wait
    error_ = std::current_exception();
  }
  // Set after a failure too, so that Wait does not run the job a second time.
  ran_ = true;
}

void TJobBeside::Wait() {
  if (thread_.joinable()) thread_.join();
  else if (!ran_) run();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

// For example, 1000 items with at least 300 a part give 3 parts if cores and max_parts allow; 100
// items give 0, raised to 1.
std::size_t PartsFor(std::size_t n, std::size_t min_items, std::size_t max_parts) {
  max_parts = std::max<std::size_t>(1, max_parts);
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t by_size = min_items == 0 ? max_parts : n / min_items;
  return std::clamp<std::size_t>(std::min({by_size, cores, max_parts}), 1, max_parts);
}

TReadyAhead::TReadyAhead(std::size_t jobs, std::size_t ahead, std::size_t budget, std::vector<std::size_t> costs)
    : state_(jobs, State::kFree),
      failed_(jobs),
      costs_(std::move(costs)),
      ahead_(std::max<std::size_t>(1, ahead)),
      budget_(budget),
      by_worker_(jobs, false) {}

bool TReadyAhead::may_claim() const {
  // The wanted job may exceed the budget; others must fit. With budget 100 and 70 in flight, a
  // cost of 30 passes and 31 waits. Testing in_flight_ first keeps the subtraction from wrapping.
  return next_ < state_.size() && next_ < wanted_ + ahead_ &&
         (next_ == wanted_ || (in_flight_ <= budget_ && cost(next_) <= budget_ - in_flight_));
}

void TReadyAhead::Help(const std::function<void(std::size_t job)>& make) {
  for (;;) {
    std::size_t j;
    {
      TMutexLock l(m_);
      const auto go = [&]() VX_REQUIRES(m_) { return done_ || next_ >= state_.size() || may_claim(); };
      if (!go()) {
        ++helpers_waiting_;
        helpers_cv_.wait(l.Native(), [&]() VX_NO_THREAD_SAFETY_ANALYSIS { return go(); });
        --helpers_waiting_;
      }
      if (done_ || next_ >= state_.size()) return;
      j = next_++;
      state_[j] = State::kMaking;
      by_worker_[j] = true;
      in_flight_ += cost(j);
    }
    try {
      // Runs unlocked so that other helpers can claim meanwhile; the consumer reads failed_[j]
      // only after kReady is set under the lock.
      make(j);
    } catch (...) {  // carried to Take(j), on the GUI thread
      failed_[j] = std::current_exception();
    }
    bool wake = false;
    {
      TMutexLock l(m_);
      state_[j] = State::kReady;
      wake = window_waiting_ && wanted_ == j;
    }
    if (wake) window_cv_.notify_one();
  }
}

TReadyAhead::TTaken TReadyAhead::Take(std::size_t j, bool stoppable) {
  TMutexLock l(m_);
  wanted_ = j;
  // One more job may be claimed ahead.
  if (helpers_waiting_ > 0) helpers_cv_.notify_all();
  if (state_[j] == State::kFree) {
    // Nobody has taken it (the jobs are taken in order, so none after it either).
    next_ = j + 1;
    state_[j] = State::kYours;
    return TTaken::kYours;
  }
  window_waiting_ = true;
  while (!window_cv_.wait_for(l.Native(), std::chrono::milliseconds(10),
                              [&]() VX_NO_THREAD_SAFETY_ANALYSIS { return state_[j] == State::kReady; })) {
    // Helpers need the lock to mark a job ready, so it is not held while yielding.
    l.Unlock();
    MyYieldProcess();
    l.Lock();
    if (stoppable && global_panic_state != 0) {
      window_waiting_ = false;
      return TTaken::kStopped;
    }
  }
  window_waiting_ = false;
  if (std::exception_ptr e = std::exchange(failed_[j], nullptr)) std::rethrow_exception(e);
  return TTaken::kReady;
}

void TReadyAhead::Release(std::size_t j) {
  {
    TMutexLock l(m_);
    // The flag makes a second Release harmless: the cost is subtracted once.
    if (!by_worker_[j]) return;
    by_worker_[j] = false;
    in_flight_ -= cost(j);
    if (helpers_waiting_ == 0) return;
  }
  helpers_cv_.notify_all();
}

// Wakes the waiting helpers so that they return; one busy in make finishes that job first. This
// does not wait for them.
void TReadyAhead::Finish() {
  {
    TMutexLock l(m_);
    done_ = true;
    abandoned_.store(true);
  }
  helpers_cv_.notify_all();
}

}  // namespace vx
