// SPDX-License-Identifier: MIT
#pragma once

// Process-wide state shared by the UI thread (which owns the controller) and the reader thread.
// Every flag is atomic. The two that the reader waits on (`g_connState`, `g_readerArmed`) also wake a
// waiting reader when they change, so that it never has to poll.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tessavo {

enum class ConnState : std::uint8_t {
  Searching = 0,     // waiting for the console to appear
  Connected = 1,     // console open, reader running
  AwaitRemoval = 2,  // waiting for the console to be switched off
};

// Wakes every waiter when one of the watched flags changes. The notifier passes through the mutex,
// so a waiter that checked its condition under the same mutex cannot miss a change.
class FlagSignal {
 public:
  void Notify();
  // Waits until `ready()` holds or `timeout` passes; returns `ready()`.
  template <typename Ready>
  bool WaitFor(Ready ready, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, ready);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

FlagSignal& FlagsChanged();

// An atomic whose stores wake the reader.
template <typename T>
class WatchedFlag {
 public:
  constexpr explicit WatchedFlag(T initial) : m_value(initial) {}
  WatchedFlag(const WatchedFlag&) = delete;
  WatchedFlag& operator=(const WatchedFlag&) = delete;

  WatchedFlag& operator=(T value) {
    m_value.store(value);
    FlagsChanged().Notify();
    return *this;
  }
  operator T() const { return m_value.load(); }  // NOLINT(google-explicit-constructor)
  T Load() const { return m_value.load(); }

 private:
  std::atomic<T> m_value;
};

extern WatchedFlag<ConnState> g_connState;      // read by the reader: it runs while not Searching
extern WatchedFlag<bool> g_readerArmed;         // set by the controller after a write; cleared by the reader
extern std::atomic<bool> g_readerRunning;       // a reader thread is alive
extern std::atomic<bool> g_transferActive;      // a data file is open and being sent
extern std::atomic<bool> g_transferRequested;   // an identification was accepted since the last ResetCycle
extern std::atomic<bool> g_suppressNextAck;     // the next ACK or REPEAT in this connection is swallowed
extern std::atomic<std::uint16_t> g_idleTicks;  // ticks spent Connected without identification

// Back to the values of a freshly started process (for tests, which run many updaters in one process).
void ResetSharedFlags();

}  // namespace tessavo
