// SPDX-License-Identifier: MIT
#pragma once

// Ctrl-C and SIGTERM (on Windows: Ctrl-C, Ctrl-Break and closing the console window) as an event
// for the UI thread. The first interrupt is handed to the target; a second one, while the first is
// still being dealt with, ends the process at once with 130.
//
// One of the jig's processes hears of an interrupt twice: from the terminal, which interrupts the
// whole process group, and from the jig, which passes every interrupt on to its processes because it
// cannot tell whether they had it too. What the parent process sends is therefore never a second
// interrupt for such a process (ParentSignals::PassOn).
//
// POSIX: the signals are blocked in every thread and taken by one thread of our own with sigwait, so
// no code runs in a signal handler. Create the watcher before any other thread, so that every thread
// inherits the blocked signals.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tessavo::cli {

class InterruptWatcher {
 public:
  enum class ParentSignals : std::uint8_t { Interrupt, PassOn };

  explicit InterruptWatcher(ParentSignals parentSignals = ParentSignals::Interrupt);
  // Gives the signals back to the system (what arrives from then on ends the process as usual).
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // Where interrupts go; an interrupt that came before there was a target is handed on at once.
  void SetTarget(std::function<void()> onInterrupt);
  void ClearTarget();

  // Called by the platform part, on a thread of its own; `fromParent` when the parent process sent it.
  void Deliver(bool fromParent);

 private:
  struct Platform;

  std::mutex m_mutex;
  std::function<void()> m_target;  // guarded by m_mutex
  bool m_pending = false;          // guarded by m_mutex
  const ParentSignals m_parentSignals;
  std::atomic<unsigned> m_count{0};
  std::unique_ptr<Platform> m_platform;
};

}  // namespace tessavo::cli
