// Work split into parts that may run in parallel.
//
// A step of the engine still runs on the GUI thread, which takes the first part and keeps
// calling the shared yield; the other parts run on threads of their own and must only compute
// (no yield, no window, no shared cache that a part could change). Nothing is lost when the
// machine will not start a thread: that part runs on the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vx_thread_safety.h"

namespace vx {

// Runs run(0) .. run(parts - 1): part 0 on the calling thread, the others on threads of their
// own (a part whose thread cannot be started runs on the calling thread after part 0). Returns
// when every part has ended; then the first exception a part threw, in part order, is thrown.
void RunInParts(std::size_t parts, const std::function<void(std::size_t part)>& run);

// The parts for a job of n items where a part must have at least min_items to be worth a
// thread: from 1 (a small job) up to max_parts, and never more than the machine's cores.
std::size_t PartsFor(std::size_t n, std::size_t min_items, std::size_t max_parts = 4);

// One job run on a worker thread while the caller goes on; when no thread can be
// started, Wait runs it on the calling thread. The job must only compute, as a part must.
class TJobBeside {
 public:
  explicit TJobBeside(std::function<void()> job);
  ~TJobBeside();  // waits for the job (what it threw is then lost)
  TJobBeside(const TJobBeside&) = delete;
  TJobBeside& operator=(const TJobBeside&) = delete;
  // Waits for the job to end; throws what it threw.
  void Wait();

 private:
  void run();
  std::function<void()> job_;
  std::thread thread_;
  std::exception_ptr error_;
  bool ran_ = false;
};

// The one worker pipeline of the phases: jobs 0 .. n-1 made ahead, in any order, by worker
// threads, and taken in order by the GUI thread.
//
// - A worker thread calls Help(make), with make bound to a working state of that thread's own:
//   it claims the lowest job nobody has taken, runs make(j), marks j ready, and goes on until
//   Finish or until no job is left. A job is claimed only while it lies less than `ahead` jobs
//   after the one the GUI thread wants next and, when the jobs have costs, while the costs of
//   the jobs claimed by worker threads and not yet released, with its own, stay within the
//   budget (the job the GUI thread wants is never held back).
// - The GUI thread calls Take(j) for j = 0, 1, ... in order. A job nobody has taken becomes the
//   GUI thread's to make itself (kYours; no worker thread makes it then); a job being made is
//   waited for, with the shared yield every 10 ms, until it is ready (kReady) or, when
//   stoppable, until the stop level rises (kStopped: nothing more is to be taken). What make
//   threw on a worker thread is thrown by Take of that job.
// - Release(j), once job j's results are used: its cost leaves the budget.
// - Finish: no job is taken any more; the worker threads end after the job they make, and
//   Abandoned() turns true, so that a long job can end part way.
// make runs on worker threads and must only compute (no yield, no window), as a part must.
// When no worker thread could start, the GUI thread makes every job itself.
class TReadyAhead {
 public:
  // costs: by job (empty: none; only the ahead limit holds the worker threads back).
  TReadyAhead(std::size_t jobs, std::size_t ahead, std::size_t budget = SIZE_MAX, std::vector<std::size_t> costs = {});
  void Help(const std::function<void(std::size_t job)>& make);
  enum class TTaken { kReady, kYours, kStopped };
  TTaken Take(std::size_t j, bool stoppable = true);
  void Release(std::size_t j);
  void Finish();
  const std::atomic<bool>& Abandoned() const { return abandoned_; }

 private:
  enum class State : unsigned char { kFree, kMaking, kReady, kYours };
  bool may_claim() const VX_REQUIRES(m_);
  std::size_t cost(std::size_t j) const { return costs_.empty() ? 0 : costs_[j]; }
  TMutex m_;
  std::vector<State> state_ VX_GUARDED_BY(m_);
  // What make(j) threw: written by the thread that makes job j and read by Take(j) only once
  // the job is marked ready, so the state hands it over.
  std::vector<std::exception_ptr> failed_;
  const std::vector<std::size_t> costs_;
  const std::size_t ahead_, budget_;
  std::atomic<bool> abandoned_{false};
  // Threads are woken only when there is something for them: the worker threads when a job may
  // be claimed, the GUI thread when the job it waits for is made.
  std::condition_variable helpers_cv_, window_cv_;
  std::size_t helpers_waiting_ VX_GUARDED_BY(m_) = 0;
  bool window_waiting_ VX_GUARDED_BY(m_) = false;
  std::size_t next_ VX_GUARDED_BY(m_) = 0;         // the first job nobody has taken
  std::size_t wanted_ VX_GUARDED_BY(m_) = 0;       // the job the GUI thread takes next
  std::size_t in_flight_ VX_GUARDED_BY(m_) = 0;    // costs of the jobs claimed by worker threads
  std::vector<bool> by_worker_ VX_GUARDED_BY(m_);  // claimed by a worker thread, not released
  bool done_ VX_GUARDED_BY(m_) = false;
};

}  // namespace vx
