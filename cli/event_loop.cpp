// SPDX-License-Identifier: MIT
#include "cli/event_loop.h"

#include <utility>

namespace tessavo::cli {
namespace {

// The loop whose handler runs on this thread now: a report posted from inside a handler is queued,
// as the handler mutex is already held.
thread_local const EventLoop* t_handling = nullptr;

class HandlingScope {
 public:
  explicit HandlingScope(const EventLoop* loop) : m_previous(std::exchange(t_handling, loop)) {}
  ~HandlingScope() { t_handling = m_previous; }
  HandlingScope(const HandlingScope&) = delete;
  HandlingScope& operator=(const HandlingScope&) = delete;

 private:
  const EventLoop* m_previous;
};

}  // namespace

bool EventLoop::PostDeviceReport(DeviceReport report) {
  std::unique_lock<std::mutex> handlerLock;
  if (t_handling != this) {
    handlerLock = std::unique_lock(m_handlerMutex);
  }
  Handlers* handlers = nullptr;
  {
    std::lock_guard lock(m_mutex);
    // Anything queued or an interrupt goes first, so this report waits its turn behind them.
    const bool inline_ =
        handlerLock.owns_lock() && m_handlers != nullptr && !m_quit && !m_interruptPending && m_queue.empty();
    if (!inline_) {
      if (!m_textBound.Admit(report)) {
        return false;
      }
      m_queue.emplace_back(std::move(report));
      WakeLoopLocked();
      return true;
    }
    handlers = m_handlers;
  }
  {
    const HandlingScope scope(this);
    handlers->OnDeviceReport(report);
  }
  return true;
}

void EventLoop::PostIdentified() {
  std::lock_guard lock(m_mutex);
  m_queue.emplace_back(Identified{});
  WakeLoopLocked();
}

void EventLoop::PostInterrupt() {
  std::lock_guard lock(m_mutex);
  m_interruptPending = true;
  WakeLoopLocked();
}

void EventLoop::SetTimer(std::chrono::milliseconds period) {
  std::lock_guard lock(m_mutex);
  m_timerPeriod = period;
  m_nextTick = Clock::now() + period;
  WakeLoopLocked();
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
  WakeLoopLocked();
}

void EventLoop::Quit() {
  std::lock_guard lock(m_mutex);
  m_quit = true;
  WakeLoopLocked();
}

void EventLoop::WakeLoopLocked() {
  // Only a sleeping loop needs waking: a loop that is awake looks at everything before it sleeps
  // again. Changes that only make the loop sleep longer (KillTimer) need no wake-up either.
  if (m_loopWaiting) {
    m_wake.notify_one();
  }
}

EventLoop::Next EventLoop::DeliverOne(Handlers& handlers, std::unique_lock<std::mutex>& lock) {
  const auto call = [&](void (Handlers::*handler)()) {
    lock.unlock();
    {
      const HandlingScope scope(this);
      (handlers.*handler)();
    }
    lock.lock();
    return Next::Handled;
  };
  if (m_quit) {
    return Next::Quit;
  }
  if (m_interruptPending) {
    m_interruptPending = false;
    return call(&Handlers::OnInterrupt);
  }
  if (!m_queue.empty()) {
    Event event = std::move(m_queue.front());
    m_queue.pop_front();
    if (auto* report = std::get_if<DeviceReport>(&event)) {
      // The count of texts dropped comes with the next report taken, before it, as in the windows.
      if (const std::uint64_t dropped = m_textBound.Take(*report); dropped > 0) {
        lock.unlock();
        {
          const HandlingScope scope(this);
          handlers.OnTextsDropped(dropped);
        }
        lock.lock();
        if (m_quit) {
          return Next::Quit;
        }
      }
      lock.unlock();
      {
        const HandlingScope scope(this);
        handlers.OnDeviceReport(*report);
      }
      lock.lock();
      return Next::Handled;
    }
    return call(&Handlers::OnIdentified);
  }
  const Clock::time_point now = Clock::now();
  // The deadline before the tick: a tick that is always due at once (one that took longer than
  // the period) must not keep a passed deadline from being seen.
  if (m_deadline && now >= *m_deadline) {
    m_deadline.reset();
    return call(&Handlers::OnDeadline);
  }
  if (m_timerPeriod && now >= m_nextTick) {
    m_nextTick += *m_timerPeriod;
    if (m_nextTick <= now) {
      m_nextTick = now + *m_timerPeriod;
    }
    return call(&Handlers::OnTick);
  }
  return Next::Wait;
}

void EventLoop::Run(Handlers& handlers) {
  std::unique_lock handlerLock(m_handlerMutex);
  std::unique_lock lock(m_mutex);
  m_handlers = &handlers;
  for (;;) {
    const Next next = DeliverOne(handlers, lock);
    if (next == Next::Handled) {
      continue;
    }
    if (next == Next::Quit) {
      break;
    }
    std::optional<Clock::time_point> wakeAt = m_deadline;
    if (m_timerPeriod && (!wakeAt || m_nextTick < *wakeAt)) {
      wakeAt = m_nextTick;
    }
    // While the loop sleeps, the reader may run a report's handler; whatever that handler changes
    // that the loop waits for (a post, the timer, the deadline, Quit) wakes this wait. A spurious
    // wake-up costs one pass.
    handlerLock.unlock();
    m_loopWaiting = true;
    if (wakeAt) {
      m_wake.wait_until(lock, *wakeAt);
    } else {
      m_wake.wait(lock);
    }
    m_loopWaiting = false;
    // The handler mutex comes first in the lock order.
    lock.unlock();
    handlerLock.lock();
    lock.lock();
  }
  m_handlers = nullptr;
}

}  // namespace tessavo::cli
