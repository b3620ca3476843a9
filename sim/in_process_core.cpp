// SPDX-License-Identifier: MIT
#include "sim/in_process_core.h"

#include <algorithm>
#include <utility>

#include "sim/simulated_console.h"

namespace tessavo::sim {

InProcessCore::InProcessCore(SimOptions options) : ConsoleLifecycle(std::move(options)) {
  Start();
}

// Hosts still waiting in Read see the device gone: the console goes away on the thread's way out.
InProcessCore::~InProcessCore() {
  Stop();
}

void InProcessCore::Start() {
  if (Started()) {
    return;
  }
  // Refuse unusable options here, on the caller's thread, not on the console's.
  SimulatedConsole validated(Options());
  StartThread();
}

bool InProcessCore::Reachable() const {
  const MutexLock lock(m_mutex);
  return m_reachable;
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

// A console without a delay is on before anyone looks; one with a delay is switched on that long
// after the first search, not after the thread started. Later consoles come after a search anyway.
bool InProcessCore::Prepare(unsigned /*number*/) {
  if (Options().appearDelay > std::chrono::milliseconds::zero()) {
    MutexLock lock(m_mutex);
    lock.Wait(m_consoleWake, [this]() TESSAVO_REQUIRES(m_mutex) { return m_searched || StopRequested(); });
  }
  return !StopRequested();
}

std::optional<std::string> InProcessCore::Appear(unsigned number) {
  {
    const MutexLock lock(m_mutex);
    m_appearance = number;
    m_reachable = true;
  }
  return "appeared as " + Path();
}

std::string InProcessCore::GoAway() {
  {
    const MutexLock lock(m_mutex);
    // What the hosts did to the console that left is of no concern to the next one.
    m_events.clear();
    m_reachable = false;
  }
  m_hostWake.notify_all();
  return "gone away";
}

// The flags are set before this; taking the lock orders it after the console's check of them, so
// the console is either still to check them or already waiting for this notification.
void InProcessCore::Interrupt() {
  { const MutexLock lock(m_mutex); }
  m_consoleWake.notify_all();
}

ConsoleLifecycle::Served InProcessCore::Serve(SimulatedConsole& console) {
  MutexLock lock(m_mutex);
  InputReportDelivery delivery;
  const auto ready = [&]() TESSAVO_REQUIRES(m_mutex) {
    return StopRequested() || UnplugRequested() || !m_events.empty() || delivery.CanMove(*this);
  };
  while (true) {
    // Room for the backlog is made by Read, which wakes this wait.
    const auto due = delivery.NextDue(console);
    if (due) {
      lock.WaitUntil(m_consoleWake, *due, ready);
    } else {
      lock.Wait(m_consoleWake, ready);
    }
    if (StopRequested()) {
      return Served::Stopped;
    }
    if (TakeUnplug()) {
      return Served::GoneAway;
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
        UpdateRecord([&](SimRecord& record) { AddToRecord(record, written->report, receipt); });
      } else {
        hostClosed = true;
      }
    }
    const bool goAway = delivery.Deliver(console, SimClock::now(), *this);
    m_hostWake.notify_all();
    // After the transfer the console goes once its host has let go of every handle: a second handle
    // opened only to see whether it is still there, and closed again, is not the end.
    if (goAway || (hostClosed && console.TransferOver() && !AnyOpen())) {
      return Served::GoneAway;
    }
  }
}

void InProcessCore::SendToEach(const InputReportBytes& report) {
  for (auto& [id, handle] : m_handles) {
    if (Reaches(handle)) {
      Deliver(report, handle);
    }
  }
}

bool InProcessCore::AnyOpen() const {
  return std::any_of(m_handles.begin(), m_handles.end(),
                     [this](const auto& entry) TESSAVO_REQUIRES(m_mutex) { return Reaches(entry.second); });
}

bool InProcessCore::AnyWithRoom() const {
  return std::any_of(m_handles.begin(), m_handles.end(), [this](const auto& entry) TESSAVO_REQUIRES(m_mutex) {
    return Reaches(entry.second) && HasRoom(entry.second.reports.size());
  });
}

void InProcessCore::Deliver(const InputReportBytes& report, Handle& handle) {
  if (HasRoom(handle.reports.size())) {
    handle.reports.push_back(report);
  }
}

bool InProcessCore::Reaches(const Handle& handle) const {
  return m_reachable && handle.console == m_appearance;
}

CoreFailure InProcessCore::Open(const std::string& path, HidHandle& handle) {
  const MutexLock lock(m_mutex);
  if (path != Path() || !m_reachable) {
    return CoreFailure::NotFound;
  }
  handle = m_nextHandle++;
  m_handles[handle].console = m_appearance;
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
  if (report.size() != Options().outputReportByteLength) {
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
    const bool wasFull = !HasRoom(waiting.reports.size());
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

bool InProcessCore::ClaimedByAnother(HidHandle except) const {
  // A handle left from a console that went away holds nothing: the next one is free.
  for (const auto& [id, handle] : m_handles) {
    if (id != except && handle.claimed && Reaches(handle)) {
      return true;
    }
  }
  return false;
}

ClaimOutcome InProcessCore::Claim(HidHandle handle, CoreFailure& failure) {
  const MutexLock lock(m_mutex);
  const auto found = m_handles.find(handle);
  failure = found == m_handles.end()  ? CoreFailure::BadHandle
            : !Reaches(found->second) ? CoreFailure::Gone
                                      : CoreFailure::None;
  if (failure != CoreFailure::None) {
    return ClaimOutcome::Failed;
  }
  if (ClaimedByAnother(handle)) {
    return ClaimOutcome::InUse;
  }
  found->second.claimed = true;
  return ClaimOutcome::Claimed;
}

bool InProcessCore::Claimed() const {
  const MutexLock lock(m_mutex);
  return ClaimedByAnother(INVALID_HID_HANDLE);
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

}  // namespace tessavo::sim
