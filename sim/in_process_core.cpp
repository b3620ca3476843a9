// SPDX-License-Identifier: MIT
#include "sim/in_process_core.h"

#include <algorithm>
#include <utility>

#include "sim/simulated_console.h"

namespace tessavo::sim {
namespace {

// As the HID class drivers keep a bounded ring of input reports per open handle.
constexpr std::size_t MAX_UNDELIVERED_INPUT_REPORTS = 64;

}  // namespace

InProcessCore::InProcessCore(SimOptions options) : m_options(std::move(options)) {
  // Refuse unusable options here, on the caller's thread, not on the console's.
  SimulatedConsole validated(m_options);
  m_thread = std::thread([this] { Run(); });
}

// The stop sequence: set the flag, wake the console's thread, join it. Hosts still waiting in Read
// see the device gone.
InProcessCore::~InProcessCore() {
  {
    const MutexLock lock(m_mutex);
    m_stopRequested = true;
  }
  m_consoleWake.notify_all();
  m_thread.join();
}

bool InProcessCore::Present() const {
  const MutexLock lock(m_mutex);
  return m_present;
}

void InProcessCore::NoteSearch() {
  {
    const MutexLock lock(m_mutex);
    if (std::exchange(m_searched, true)) {
      return;
    }
  }
  m_consoleWake.notify_all();
}

void InProcessCore::Run() {
  MutexLock lock(m_mutex);
  // A console without a delay is on before anyone looks; one with a delay is switched on that long
  // after the first search, not after this thread started.
  if (m_options.appearDelay > std::chrono::milliseconds::zero()) {
    lock.Wait(m_consoleWake, [this]() TESSAVO_REQUIRES(m_mutex) { return m_searched || m_stopRequested; });
  }
  for (unsigned served = 0; served < m_options.consoles && !m_stopRequested; ++served) {
    lock.WaitUntil(m_consoleWake, SimClock::now() + m_options.appearDelay,
                   [this]() TESSAVO_REQUIRES(m_mutex) { return m_stopRequested; });
    if (m_stopRequested) {
      break;
    }
    m_unplugRequested = false;
    m_present = true;
    ++m_record.consolesServed;
    m_record.transferFinished = false;
    m_hostWake.notify_all();
    Serve(lock);
    // What the hosts did to the console that left is of no concern to the next one.
    m_events.clear();
    m_present = false;
    m_hostWake.notify_all();
  }
  m_present = false;
  m_done = true;
  m_hostWake.notify_all();
}

void InProcessCore::Serve(MutexLock& lock) {
  SimulatedConsole console(OptionsForConsole(m_options, m_record.consolesServed));
  // Answers that are due but wait for a handle with room: the console sends no faster than its
  // hosts read, as a device on USB sends only when the host polls it.
  std::deque<InputReportBytes> backlog;
  const auto ready = [&]() TESSAVO_REQUIRES(m_mutex) {
    return m_stopRequested || m_unplugRequested || !m_events.empty() || (!backlog.empty() && CanSend());
  };
  while (true) {
    // With a backlog the next thing to wait for is room, which Read makes; a console that is going
    // away does not wait for its last reports to be read.
    const auto due = backlog.empty() || console.Leaving() ? console.NextDue() : std::nullopt;
    if (due) {
      lock.WaitUntil(m_consoleWake, *due, ready);
    } else {
      lock.Wait(m_consoleWake, ready);
    }
    if (m_stopRequested || std::exchange(m_unplugRequested, false)) {
      return;
    }
    bool hostClosed = false;
    while (!m_events.empty()) {
      HostEvent event = std::move(m_events.front());
      m_events.pop_front();
      if (const auto* opened = std::get_if<Opened>(&event)) {
        const auto handle = m_handles.find(opened->handle);
        for (const InputReportBytes& report : console.Greeting()) {
          if (handle != m_handles.end()) {
            Deliver(report, handle->second);
          }
        }
      } else if (const auto* written = std::get_if<Written>(&event)) {
        const SimulatedConsole::Receipt receipt = console.Receive(written->report, SimClock::now());
        AddToRecord(m_record, written->report, receipt);
      } else {
        hostClosed = true;
      }
    }
    const SimClock::time_point now = SimClock::now();
    bool goAway = false;
    SendBacklog(backlog);
    while (!goAway && (backlog.empty() || console.Leaving())) {
      SimulatedConsole::Due taken = console.TakeDue(now);
      if (taken.reports.empty() && !taken.goAway) {
        break;
      }
      std::move(taken.reports.begin(), taken.reports.end(), std::back_inserter(backlog));
      goAway = taken.goAway;
      SendBacklog(backlog);
    }
    m_hostWake.notify_all();
    if (goAway || (hostClosed && console.TransferOver())) {
      return;
    }
  }
}

// Each report goes to every handle at once, as the HID class drivers give every handle its copy;
// it leaves the backlog as soon as one handle has room for it, so the host that reads fastest sets
// the pace and a full handle (nobody reads it) drops the report instead of holding anyone up. With
// no handle open, nobody hears it.
void InProcessCore::SendBacklog(std::deque<std::vector<std::uint8_t>>& backlog) {
  while (!backlog.empty() && CanSend()) {
    for (auto& [id, handle] : m_handles) {
      if (Reaches(handle)) {
        Deliver(backlog.front(), handle);
      }
    }
    backlog.pop_front();
  }
}

bool InProcessCore::CanSend() const {
  bool anyOpen = false;
  for (const auto& [id, handle] : m_handles) {
    if (!Reaches(handle)) {
      continue;
    }
    if (handle.reports.size() < MAX_UNDELIVERED_INPUT_REPORTS) {
      return true;
    }
    anyOpen = true;
  }
  return !anyOpen;
}

void InProcessCore::Deliver(const std::vector<std::uint8_t>& report, Handle& handle) {
  if (handle.reports.size() < MAX_UNDELIVERED_INPUT_REPORTS) {
    handle.reports.push_back(report);
  }
}

bool InProcessCore::Reaches(const Handle& handle) const {
  return m_present && handle.console == m_record.consolesServed;
}

CoreFailure InProcessCore::Open(const std::string& path, HidHandle& handle) {
  const MutexLock lock(m_mutex);
  if (path != Path() || !m_present) {
    return CoreFailure::NotFound;
  }
  handle = m_nextHandle++;
  m_handles[handle].console = m_record.consolesServed;
  m_events.push_back(Opened{handle});
  m_consoleWake.notify_all();
  return CoreFailure::None;
}

CoreFailure InProcessCore::Check(HidHandle handle) const {
  const MutexLock lock(m_mutex);
  const auto found = m_handles.find(handle);
  if (found == m_handles.end()) {
    return CoreFailure::BadHandle;
  }
  return Reaches(found->second) ? CoreFailure::None : CoreFailure::Gone;
}

CoreFailure InProcessCore::Write(HidHandle handle, std::span<const std::uint8_t> report) {
  const MutexLock lock(m_mutex);
  const auto found = m_handles.find(handle);
  if (found == m_handles.end()) {
    return CoreFailure::BadHandle;
  }
  if (!Reaches(found->second)) {
    return CoreFailure::Gone;
  }
  if (report.size() != m_options.outputReportByteLength) {
    return CoreFailure::BadLength;
  }
  m_events.push_back(Written{{report.begin(), report.end()}});
  m_consoleWake.notify_all();
  return CoreFailure::None;
}

ReadOutcome InProcessCore::Read(HidHandle handle, std::span<std::uint8_t> buffer,
                                std::chrono::milliseconds timeout, std::size_t& received,
                                CoreFailure& failure) {
  received = 0;
  failure = CoreFailure::None;
  MutexLock lock(m_mutex);
  const auto found = m_handles.find(handle);
  if (found == m_handles.end()) {
    failure = CoreFailure::BadHandle;
    return ReadOutcome::Gone;
  }
  // Nobody closes a handle while a read on it waits, so the reference stays valid.
  Handle& waiting = found->second;
  lock.WaitFor(m_hostWake, timeout, [&]() TESSAVO_REQUIRES(m_mutex) {
    return waiting.cancelled || !waiting.reports.empty() || !Reaches(waiting);
  });
  if (std::exchange(waiting.cancelled, false)) {
    return ReadOutcome::Cancelled;
  }
  // Reports that came before the console left are still read, as from a driver's ring.
  if (!waiting.reports.empty()) {
    const std::vector<std::uint8_t>& report = waiting.reports.front();
    received = std::min(buffer.size(), report.size());
    std::copy_n(report.begin(), received, buffer.begin());
    const bool wasFull = waiting.reports.size() >= MAX_UNDELIVERED_INPUT_REPORTS;
    waiting.reports.pop_front();
    if (wasFull) {
      // Room for the console's backlog.
      m_consoleWake.notify_all();
    }
    return ReadOutcome::Report;
  }
  if (!Reaches(waiting)) {
    failure = CoreFailure::Gone;
    return ReadOutcome::Gone;
  }
  return ReadOutcome::TimedOut;
}

void InProcessCore::Cancel(HidHandle handle) {
  const MutexLock lock(m_mutex);
  const auto found = m_handles.find(handle);
  if (found == m_handles.end()) {
    return;
  }
  found->second.cancelled = true;
  m_hostWake.notify_all();
}

CoreFailure InProcessCore::Close(HidHandle handle) {
  const MutexLock lock(m_mutex);
  const auto found = m_handles.find(handle);
  if (found == m_handles.end()) {
    return CoreFailure::BadHandle;
  }
  const bool current = Reaches(found->second);
  m_handles.erase(found);
  if (current) {
    m_events.push_back(Closed{});
    m_consoleWake.notify_all();
  }
  return CoreFailure::None;
}

void InProcessCore::Unplug() {
  {
    const MutexLock lock(m_mutex);
    m_unplugRequested = m_present;
  }
  m_consoleWake.notify_all();
}

SimRecord InProcessCore::Record() const {
  const MutexLock lock(m_mutex);
  return m_record;
}

bool InProcessCore::WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const {
  MutexLock lock(m_mutex);
  return lock.WaitFor(m_hostWake, timeout,
                      [&]() TESSAVO_REQUIRES(m_mutex) { return m_record.consolesServed >= number; });
}

bool InProcessCore::WaitUntilDone(std::chrono::milliseconds timeout) const {
  MutexLock lock(m_mutex);
  return lock.WaitFor(m_hostWake, timeout, [&]() TESSAVO_REQUIRES(m_mutex) { return m_done; });
}

}  // namespace tessavo::sim
