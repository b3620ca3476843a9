// SPDX-License-Identifier: MIT
#pragma once

// The lock rules, written where the compiler can check them: with clang and -Wthread-safety a member
// marked TESSAVO_GUARDED_BY(m) touched without m held, or a function marked TESSAVO_REQUIRES(m) called
// without it, is an error. Other compilers see plain code. The standard mutex carries no such marks
// in every library, so locks that the rules cover are a Mutex and a MutexLock.

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TESSAVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TESSAVO_THREAD_ANNOTATION(x)
#endif

#define TESSAVO_CAPABILITY(x) TESSAVO_THREAD_ANNOTATION(capability(x))
#define TESSAVO_SCOPED_CAPABILITY TESSAVO_THREAD_ANNOTATION(scoped_lockable)
#define TESSAVO_GUARDED_BY(x) TESSAVO_THREAD_ANNOTATION(guarded_by(x))
#define TESSAVO_REQUIRES(...) TESSAVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TESSAVO_ACQUIRE(...) TESSAVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TESSAVO_RELEASE(...) TESSAVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TESSAVO_EXCLUDES(...) TESSAVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// For the rare access whose safety rests on a rule the analysis cannot see (one thread only).
#define TESSAVO_NO_THREAD_SAFETY_ANALYSIS TESSAVO_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace tessavo {

class TESSAVO_CAPABILITY("mutex") Mutex {
 public:
  void lock() TESSAVO_ACQUIRE() { m_mutex.lock(); }
  void unlock() TESSAVO_RELEASE() { m_mutex.unlock(); }

 private:
  friend class MutexLock;
  std::mutex m_mutex;
};

// Holds a Mutex for its scope; Unlock and Lock let a scope give it up for a call that must not run
// under it. Condition waits go through Wait, with the predicate checked under the lock.
class TESSAVO_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TESSAVO_ACQUIRE(mutex) : m_lock(mutex.m_mutex) {}
  ~MutexLock() TESSAVO_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() TESSAVO_RELEASE() { m_lock.unlock(); }
  void Lock() TESSAVO_ACQUIRE() { m_lock.lock(); }

  template <typename Ready>
  void Wait(std::condition_variable& changed, Ready ready) {
    changed.wait(m_lock, ready);
  }
  template <typename Ready, typename Deadline>
  bool WaitUntil(std::condition_variable& changed, const Deadline& deadline, Ready ready) {
    return changed.wait_until(m_lock, deadline, ready);
  }
  template <typename Ready, typename Duration>
  bool WaitFor(std::condition_variable& changed, const Duration& timeout, Ready ready) {
    return changed.wait_for(m_lock, timeout, ready);
  }

 private:
  std::unique_lock<std::mutex> m_lock;
};

}  // namespace tessavo
