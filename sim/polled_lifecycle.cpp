// SPDX-License-Identifier: MIT
#include "sim/polled_lifecycle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "os/posix/remaining_milliseconds.h"

namespace tessavo::sim {

// Turns due times into poll time-outs and ties a console's thread to a wake-up descriptor, which
// must exist before StartThread because Interrupt signals it without a null check.
int PollTimeoutUntil(std::optional<SimClock::time_point> due) {
  return due ? RemainingMilliseconds(*due) : -1;
}

PolledConsoleLifecycle::PolledConsoleLifecycle(SimOptions options) : ConsoleLifecycle(std::move(options)) {}

PolledConsoleLifecycle::~PolledConsoleLifecycle() {
  // Stops here, while m_wake and this class's Interrupt still exist; by the base destructor both
  // are gone.
  Stop();
}

void PolledConsoleLifecycle::StartPolling() {
  if (Started()) {
    return;
  }
  if (!m_wake) {
    auto wake = std::make_unique<WakeFd>();
    if (!wake->Valid()) {
      throw std::system_error(errno, std::generic_category(), "wake-up descriptor");
    }
    m_wake = std::move(wake);
  }
  StartThread();
}

// Only called once the thread was started, so the descriptor is there.
void PolledConsoleLifecycle::Interrupt() {
  m_wake->Signal();
}

}  // namespace tessavo::sim
