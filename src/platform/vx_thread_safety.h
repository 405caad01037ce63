// Which mutex guards which shared field, written where the field is declared and checked by
// clang's thread-safety analysis (-Wthread-safety, on in every clang build); under gcc the
// macros are empty. TMutex and TMutexLock are std::mutex and its lock with the annotations the
// analysis needs (the standard library's own carry none).
//
//   TMutex m_;
//   int next_ VX_GUARDED_BY(m_) = 0;       // read and written only while m_ is held
//   void take() VX_REQUIRES(m_);           // called only while m_ is held
//
// A field that changes hands without the mutex (the result of a job that only its maker writes
// and only the taker reads once the job is marked done) says so in a comment instead.
#pragma once

#include <mutex>

#if defined(__clang__)
#define VX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VX_THREAD_ANNOTATION(x)
#endif

#define VX_CAPABILITY(x) VX_THREAD_ANNOTATION(capability(x))
#define VX_SCOPED_CAPABILITY VX_THREAD_ANNOTATION(scoped_lockable)
#define VX_GUARDED_BY(x) VX_THREAD_ANNOTATION(guarded_by(x))
#define VX_PT_GUARDED_BY(x) VX_THREAD_ANNOTATION(pt_guarded_by(x))
#define VX_REQUIRES(...) VX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VX_ACQUIRE(...) VX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VX_RELEASE(...) VX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VX_EXCLUDES(...) VX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VX_RETURN_CAPABILITY(x) VX_THREAD_ANNOTATION(lock_returned(x))
#define VX_NO_THREAD_SAFETY_ANALYSIS VX_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace vx {

// A std::mutex the analysis knows.
class VX_CAPABILITY("mutex") TMutex {
 public:
  void lock() VX_ACQUIRE() { m_.lock(); }
  void unlock() VX_RELEASE() { m_.unlock(); }
  // For TMutexLock (and so for the condition variables that wait on it).
  std::mutex& native() { return m_; }

 private:
  std::mutex m_;
};

// Holds a TMutex from its construction to its end, or between Unlock and Lock. A condition
// variable waits on Native(), which lets the mutex go while it waits and holds it again after:
// to the analysis the mutex stays held.
class VX_SCOPED_CAPABILITY TMutexLock {
 public:
  explicit TMutexLock(TMutex& m) VX_ACQUIRE(m) : l_(m.native()) {}
  ~TMutexLock() VX_RELEASE() {}
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;
  void Unlock() VX_RELEASE() { l_.unlock(); }
  void Lock() VX_ACQUIRE() { l_.lock(); }
  std::unique_lock<std::mutex>& Native() { return l_; }

 private:
  std::unique_lock<std::mutex> l_;
};

}  // namespace vx
