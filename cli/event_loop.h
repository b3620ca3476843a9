// SPDX-License-Identifier: MIT
#pragma once

// The terminal's event loop: it delivers, one at a time, what the window's message loop delivers to
// the desktop window: device reports from the reader, "identified" posted by the controller to
// itself, 100 ms timer ticks, and the interrupt. Between events it sleeps on a condition variable
// until the next tick or deadline is due, or something is posted: it never polls.
//
// Posted events go first, in the order posted; a tick is generated only when nothing is queued (as
// a window's timer message is), and a late tick is not repeated to catch up.
//
// A device report posted while Run runs, with nothing queued before it and no interrupt waiting, is
// handled at once on the posting thread (the reader) instead of being queued for the loop's thread:
// the round trip to the console then costs no wake-up of a second thread. Every handler, on either
// thread, runs with the loop's handler mutex held, so the handlers are never run by two threads at
// once and each sees everything the one before it did. Before Run and after Quit reports queue.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "device/queued_text_bound.h"
#include "device/report_sink.h"
#include "transfer/device_report.h"

namespace tessavo::cli {

class EventLoop final : public ReportSink {
 public:
  using Clock = std::chrono::steady_clock;

  // What the loop delivers; one call at a time, on the loop's thread or on the thread that posted a
  // device report (see above).
  class Handlers {
   public:
    virtual ~Handlers() = default;
    virtual void OnTick() = 0;
    virtual void OnDeviceReport(const DeviceReport& report) = 0;
    virtual void OnIdentified() = 0;
    virtual void OnInterrupt() = 0;
    virtual void OnDeadline() = 0;
    // `count` console texts were dropped since the last call; it comes just before the next report.
    virtual void OnTextsDropped(std::uint64_t count) = 0;
  };

  // Console texts waiting at most, as in the windows; more are dropped and counted. A final status
  // (ACK, REPEAT, ERROR, status 0, or any status that is not a text) is never dropped: the reader
  // posts one per answer and waits to be armed again, so they cannot pile up, and losing one would
  // leave the controller waiting for an answer that has already come.
  static constexpr std::size_t MAX_QUEUED_TEXTS = QueuedTextBound::DEFAULT_MAX_TEXTS;

  // Any thread. Always true for a final status; false for a text dropped because too many wait.
  // The caller must hold no lock that a handler takes (the device layer's among them): the handler
  // may run inside this call. From inside a handler the report is queued.
  bool PostDeviceReport(DeviceReport report) override;
  void PostIdentified();
  // Delivered before anything queued; posting it again before it was delivered changes nothing.
  void PostInterrupt();

  // From inside a handler, or before Run.
  void SetTimer(std::chrono::milliseconds period);  // starts, or restarts from now
  void KillTimer();
  bool TimerRunning() const;
  // OnDeadline once when `at` passes; nothing: no deadline.
  void SetDeadline(std::optional<Clock::time_point> at);
  // Run returns after the handler that called Quit; no handler runs after it.
  void Quit();

  void Run(Handlers& handlers);

 private:
  struct Identified {};
  using Event = std::variant<DeviceReport, Identified>;

  // What the loop's thread does next. `lock` holds m_mutex (and m_handlerMutex is held).
  enum class Next : std::uint8_t { Handled, Wait, Quit };
  Next DeliverOne(Handlers& handlers, std::unique_lock<std::mutex>& lock);
  // The loop's thread sleeps on m_wake; tell it that what it waits for changed.
  void WakeLoopLocked();

  // Lock order: m_handlerMutex before m_mutex.
  std::mutex m_handlerMutex;  // held for every handler call
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  // Guarded by m_mutex:
  std::deque<Event> m_queue;
  Handlers* m_handlers = nullptr;  // while Run runs and until Quit
  // The texts in m_queue, and those dropped since the last OnTextsDropped: while texts are dropped
  // the queue is full, so a report handed over inline never overtakes the count.
  QueuedTextBound m_textBound;
  bool m_interruptPending = false;
  bool m_quit = false;
  bool m_loopWaiting = false;  // the loop's thread is in m_wake's wait
  std::optional<std::chrono::milliseconds> m_timerPeriod;
  Clock::time_point m_nextTick;
  std::optional<Clock::time_point> m_deadline;
};

}  // namespace tessavo::cli
