// SPDX-License-Identifier: MIT
#include "sim/console_lifecycle.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace tessavo::sim {

ConsoleLifecycle::ConsoleLifecycle(SimOptions options) : m_options(std::move(options)) {}

ConsoleLifecycle::~ConsoleLifecycle() {
  Stop();
}

void ConsoleLifecycle::SetEventLog(SimEventLog log) {
  m_log = std::move(log);
}

void ConsoleLifecycle::StartThread() {
  if (m_thread.joinable()) {
    return;
  }
  auto wake = std::make_unique<WakeFd>();
  if (!wake->Valid()) {
    throw std::system_error(errno, std::generic_category(), "wake-up descriptor");
  }
  m_wake = std::move(wake);
  m_thread = std::thread([this] { Run(); });
}

// The stop sequence: set the flag, wake the thread out of its poll, join it; the transport takes the
// console away on the thread's way out.
void ConsoleLifecycle::Stop() {
  if (!m_thread.joinable()) {
    return;
  }
  m_stopRequested = true;
  m_wake->Signal();
  m_thread.join();
  m_wake.reset();
}

void ConsoleLifecycle::Unplug() {
  if (!m_thread.joinable()) {
    return;
  }
  m_unplugRequested = true;
  m_wake->Signal();
}

bool ConsoleLifecycle::Present() const {
  const std::lock_guard lock(m_mutex);
  return m_present;
}

bool ConsoleLifecycle::WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, timeout, [&] { return m_record.consolesServed >= number || m_done; });
  return m_record.consolesServed >= number;
}

SimRecord ConsoleLifecycle::Record() const {
  const std::lock_guard lock(m_mutex);
  return m_record;
}

bool ConsoleLifecycle::WaitUntilDone(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_done; });
}

void ConsoleLifecycle::Emit(SimEventKind kind, std::string text) const {
  if (m_log) {
    m_log(SimEvent{kind, std::move(text)});
  }
}

void ConsoleLifecycle::UpdateRecord(const std::function<void(SimRecord&)>& change) {
  const std::lock_guard lock(m_mutex);
  change(m_record);
}

void ConsoleLifecycle::Run() {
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
    const std::string gone = GoAway();
    SetPresent(false, false);
    Emit(SimEventKind::GoneAway, gone);
    if (served == Served::Stopped) {
      break;
    }
  }
  {
    const std::lock_guard lock(m_mutex);
    m_present = false;
    m_done = true;
  }
  m_changed.notify_all();
  Emit(SimEventKind::Done, "gone for the last time");
}

bool ConsoleLifecycle::WaitAbsent(std::chrono::milliseconds delay) {
  const auto until = SimClock::now() + delay;
  while (!m_stopRequested) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SimClock::now());
    if (left.count() <= 0) {
      m_unplugRequested = false;
      return true;
    }
    pollfd woken{m_wake->PollFd(), POLLIN, 0};
    if (::poll(&woken, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000))) >
        0) {
      DrainWake();
    }
  }
  return false;
}

void ConsoleLifecycle::SetPresent(bool present, bool counted) {
  {
    const std::lock_guard lock(m_mutex);
    m_present = present;
    if (counted) {
      ++m_record.consolesServed;
      m_record.transferFinished = false;
    }
  }
  m_changed.notify_all();
}

}  // namespace tessavo::sim
