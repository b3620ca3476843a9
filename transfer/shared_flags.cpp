// SPDX-License-Identifier: MIT
#include "transfer/shared_flags.h"

namespace tessavo {

void FlagSignal::Notify() {
  // The flag was stored before this; a waiter between its check and its wait holds the mutex, so
  // taking it here orders the notification after that wait has begun.
  { const std::lock_guard lock(m_mutex); }
  m_changed.notify_all();
}

FlagSignal& FlagsChanged() {
  static FlagSignal signal;
  return signal;
}

WatchedFlag<ConnState> g_connState{ConnState::Searching};
WatchedFlag<bool> g_readerArmed{false};
std::atomic<bool> g_readerRunning{false};
std::atomic<bool> g_transferActive{false};
std::atomic<bool> g_transferRequested{false};
std::atomic<bool> g_suppressNextAck{false};
std::atomic<std::uint16_t> g_idleTicks{0};

void ResetSharedFlags() {
  g_connState = ConnState::Searching;
  g_readerArmed = false;
  g_readerRunning = false;
  g_transferActive = false;
  g_transferRequested = false;
  g_suppressNextAck = false;
  g_idleTicks = 0;
}

}  // namespace tessavo
