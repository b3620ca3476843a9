// SPDX-License-Identifier: MIT
#pragma once

// The lifecycle of the transports that serve in poll (the virtual bus, uhid): Stop and Unplug make
// a wake-up descriptor readable, which their Serve polls beside its own descriptors.

#include <memory>
#include <optional>

#include "os/posix/wake_fd.h"
#include "sim/console_lifecycle.h"

namespace tessavo::sim {

// poll's time-out until `due` (none: -1, wait for a descriptor), rounded up so that the console is
// never woken a little early and then spins, and at most a minute.
int PollTimeoutUntil(std::optional<SimClock::time_point> due);

class PolledConsoleLifecycle : public ConsoleLifecycle {
 protected:
  explicit PolledConsoleLifecycle(SimOptions options);
  ~PolledConsoleLifecycle() override;

  // Starts the thread; throws when the wake-up descriptor cannot be made.
  void StartPolling();

  // Readable when Stop or Unplug wants the thread's attention; DrainWake takes that back.
  int WakePollFd() const { return m_wake->PollFd(); }
  void DrainWake() const { m_wake->Consume(); }

 private:
  void Interrupt() final;

  // Made by the first start, before the thread exists, and kept until the device goes.
  std::unique_ptr<WakeFd> m_wake;
};

}  // namespace tessavo::sim
