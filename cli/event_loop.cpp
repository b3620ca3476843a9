// SPDX-License-Identifier: MIT
#include "cli/event_loop.h"

#include <utility>

namespace tessavo::cli {

namespace {

bool IsText(const DeviceReport& report) {
  return report.text.has_value();
}

}  // namespace

bool EventLoop::PostDeviceReport(DeviceReport report) {
  {
    std::lock_guard lock(m_mutex);
    if (IsText(report)) {
      if (m_queuedTexts >= MAX_QUEUED_TEXTS) {
        ++m_droppedTexts;
        return false;
      }
      ++m_queuedTexts;
    }
    m_queue.emplace_back(std::move(report));
  }
  m_wake.notify_one();
  return true;
}

void EventLoop::PostIdentified() {
  {
    std::lock_guard lock(m_mutex);
    m_queue.emplace_back(Identified{});
  }
  m_wake.notify_one();
}

void EventLoop::PostInterrupt() {
  {
    std::lock_guard lock(m_mutex);
    m_interruptPending = true;
  }
  m_wake.notify_one();
}

void EventLoop::SetTimer(std::chrono::milliseconds period) {
  std::lock_guard lock(m_mutex);
  m_timerPeriod = period;
  m_nextTick = Clock::now() + period;
}

void EventLoop::KillTimer() {
  std::lock_guard lock(m_mutex);
  m_timerPeriod.reset();
}

bool EventLoop::TimerRunning() const {
  std::lock_guard lock(m_mutex);
  return m_timerPeriod.has_value();
}

void EventLoop::SetDeadline(std::optional<Clock::time_point> at) {
  std::lock_guard lock(m_mutex);
  m_deadline = at;
}

void EventLoop::Quit() {
  std::lock_guard lock(m_mutex);
  m_quit = true;
}

void EventLoop::Run(Handlers& handlers) {
  std::unique_lock lock(m_mutex);
  while (!m_quit) {
    if (m_interruptPending) {
      m_interruptPending = false;
      lock.unlock();
      handlers.OnInterrupt();
      lock.lock();
      continue;
    }
    if (m_droppedTexts > 0) {
      const std::uint64_t dropped = std::exchange(m_droppedTexts, 0);
      lock.unlock();
      handlers.OnTextsDropped(dropped);
      lock.lock();
      continue;
    }
    if (!m_queue.empty()) {
      Event event = std::move(m_queue.front());
      m_queue.pop_front();
      if (const auto* queued = std::get_if<DeviceReport>(&event); queued != nullptr && IsText(*queued)) {
        --m_queuedTexts;
      }
      lock.unlock();
      if (auto* report = std::get_if<DeviceReport>(&event)) {
        handlers.OnDeviceReport(*report);
      } else {
        handlers.OnIdentified();
      }
      lock.lock();
      continue;
    }
    const Clock::time_point now = Clock::now();
    // The deadline before the tick: a tick that is always due at once (one that took longer than
    // the period) must not keep a passed deadline from being seen.
    if (m_deadline && now >= *m_deadline) {
      m_deadline.reset();
      lock.unlock();
      handlers.OnDeadline();
      lock.lock();
      continue;
    }
    if (m_timerPeriod && now >= m_nextTick) {
      m_nextTick += *m_timerPeriod;
      if (m_nextTick <= now) {
        m_nextTick = now + *m_timerPeriod;
      }
      lock.unlock();
      handlers.OnTick();
      lock.lock();
      continue;
    }
    std::optional<Clock::time_point> wakeAt = m_deadline;
    if (m_timerPeriod && (!wakeAt || m_nextTick < *wakeAt)) {
      wakeAt = m_nextTick;
    }
    // A post wakes the wait; the timer and the deadline change only in handlers on this thread, so
    // they are looked at again before every wait. A spurious wake-up costs one pass.
    if (wakeAt) {
      m_wake.wait_until(lock, *wakeAt);
    } else {
      m_wake.wait(lock);
    }
  }
}

}  // namespace tessavo::cli
