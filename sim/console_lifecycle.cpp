// SPDX-License-Identifier: MIT
#include "sim/console_lifecycle.h"

#include <algorithm>
#include <utility>

namespace tessavo::sim {

// Runs a simulated console's life on one thread, from staying away to appearing, serving and going
// away, once per configured console. Run drives the cycle through the transport's hooks, while
// callers on other threads ask for Stop or Unplug and wait on the record. Flags and record change
// under m_mutex, and m_changed wakes the waiters after each change of presence and at the end.
ConsoleLifecycle::ConsoleLifecycle(SimOptions options) : m_options(std::move(options)) {}

ConsoleLifecycle::~ConsoleLifecycle() {
  // Finds nothing to join once the transport's destructor has stopped the thread, as it must: its
  // Interrupt override no longer exists here.
  Stop();
}

void ConsoleLifecycle::SetEventLog(SimEventLog log) {
  m_log = std::move(log);
}

void ConsoleLifecycle::StartThread() {
  if (m_thread.joinable()) {
    return;
  }
  m_thread = std::thread([this] { Run(); });
}

// The stop sequence: set the flag, wake the thread out of whichever wait it is in (its own while
// the console is away, the transport's while it serves), join it; the transport takes the console
// away on the thread's way out.
void ConsoleLifecycle::Stop() {
  if (!m_thread.joinable()) {
    return;
  }
  {
    const MutexLock lock(m_mutex);
    m_stopRequested = true;
  }
  m_stopWake.notify_all();
  Interrupt();
  // Not to be reached from an event log callback during Run: the thread would join itself.
  m_thread.join();
}

void ConsoleLifecycle::Unplug() {
  {
    const MutexLock lock(m_mutex);
    if (!m_present) {
      return;
    }
    m_unplugRequested = true;
  }
  Interrupt();
}

bool ConsoleLifecycle::Present() const {
  const MutexLock lock(m_mutex);
  return m_present;
}

bool ConsoleLifecycle::WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const {
  MutexLock lock(m_mutex);
  lock.WaitFor(m_changed, timeout,
               [&]() TESSAVO_REQUIRES(m_mutex) { return m_record.consolesServed >= number || m_done; });
  // Counted again because m_done also ends the wait: with two consoles served in all, waiting for
  // number 3 returns false.
  return m_record.consolesServed >= number;
}

SimRecord ConsoleLifecycle::Record() const {
  const MutexLock lock(m_mutex);
  return m_record;
}

bool ConsoleLifecycle::WaitUntilDone(std::chrono::milliseconds timeout) const {
  MutexLock lock(m_mutex);
  return lock.WaitFor(m_changed, timeout, [&]() TESSAVO_REQUIRES(m_mutex) { return m_done; });
}

void ConsoleLifecycle::Emit(SimEventKind kind, std::string text) const {
  if (m_log) {
    m_log(SimEvent{kind, std::move(text)});
  }
}

void ConsoleLifecycle::UpdateRecord(const std::function<void(SimRecord&)>& change) {
  const MutexLock lock(m_mutex);
  // Runs under the lock, so `change` must not call Record or Present, which take it too.
  change(m_record);
}

void ConsoleLifecycle::Run() {
  // A count of 0 still gives one console.
  const unsigned consoles = std::max(1U, m_options.consoles);
  for (unsigned number = 1; number <= consoles && !m_stopRequested; ++number) {
    if (!Prepare(number) || !WaitAbsent(m_options.appearDelay)) {
      break;
    }
    const std::optional<std::string> where = Appear(number);
    if (!where) {
      break;
    }
    SetPresent(true, true);
    Emit(SimEventKind::Appeared, *where);
    Served served = Served::Stopped;
    {
      SimulatedConsole console(OptionsForConsole(m_options, number));
      served = Serve(console);
    }
    // Also runs after a stop, so the transport always releases what Appear set up.
    const std::string gone = GoAway();
    SetPresent(false, false);
    Emit(SimEventKind::GoneAway, gone);
    if (served == Served::Stopped) {
      break;
    }
  }
  {
    const MutexLock lock(m_mutex);
    m_present = false;
    m_done = true;
  }
  m_changed.notify_all();
  Emit(SimEventKind::Done, "gone for the last time");
}

bool ConsoleLifecycle::WaitAbsent(std::chrono::milliseconds delay) {
  MutexLock lock(m_mutex);
  return !lock.WaitUntil(m_stopWake, SimClock::now() + delay, [this] { return m_stopRequested.load(); });
}

void ConsoleLifecycle::SetPresent(bool present, bool counted) {
  {
    const MutexLock lock(m_mutex);
    m_present = present;
    // An unplug asked for the console that was there is no concern of what comes after it.
    m_unplugRequested = false;
    if (counted) {
      // Counted on appearing, so WaitForConsole(1) returns while the first console is still being
      // served.
      ++m_record.consolesServed;
      m_record.transferFinished = false;
    }
  }
  m_changed.notify_all();
}

}  // namespace tessavo::sim
