// Work split into parts that may run side by side.
//
// A step of the engine still runs on the window's thread, which takes the first part and keeps
// calling the shared yield; the other parts run on threads of their own and must only compute
// (no yield, no window, no shared cache that a part could change). Nothing is lost when the
// machine will not start a thread: that part runs on the calling thread.
#pragma once

#include <condition_variable>
#include <cstddef>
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

// One job run on a thread beside the calling one while the caller goes on; when no thread can be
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

// Jobs 0 .. n-1 made ready ahead, in any order, by threads beside the window's thread, and taken
// in order by the window's thread, which makes a job nobody has taken yet itself (so all goes on
// when no thread beside could start) and yields every few milliseconds while it waits for one
// being made. Threads beside stay at most `ahead` jobs ahead of the job taken. make(job) runs
// on any of the threads; what it throws is kept and thrown by Take of that job.
class TReadyAhead {
 public:
  TReadyAhead(std::size_t jobs, std::size_t ahead, std::function<void(std::size_t job)> make);
  // A thread beside: makes jobs until Finish or until none is left.
  void Help();
  // The window's thread: job j made (jobs are taken in order). False when the stop level rose
  // while it waited (only when stoppable); then nothing more is to be taken.
  bool Take(std::size_t j, bool stoppable = true);
  // No job is taken any more: the threads beside end after the job they make.
  void Finish();

 private:
  enum class State : unsigned char { kFree, kMaking, kReady };
  void make(std::size_t j);
  const std::function<void(std::size_t)> make_;
  TMutex m_;
  std::vector<State> state_ VX_GUARDED_BY(m_);
  // What make(j) threw: written by the thread that makes job j and read by Take(j) only once
  // the job is marked ready, so the state hands it over.
  std::vector<std::exception_ptr> failed_;
  const std::size_t ahead_;
  // Threads are woken only when there is something for them: the threads beside when a job may
  // be taken, the window's thread when the job it waits for is made.
  std::condition_variable helpers_cv_, window_cv_;
  std::size_t helpers_waiting_ VX_GUARDED_BY(m_) = 0;
  bool window_waiting_ VX_GUARDED_BY(m_) = false;
  std::size_t next_ VX_GUARDED_BY(m_) = 0;    // the first job nobody has taken
  std::size_t wanted_ VX_GUARDED_BY(m_) = 0;  // the job the window's thread takes next
  bool done_ VX_GUARDED_BY(m_) = false;
};

}  // namespace vx
