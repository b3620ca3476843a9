// SPDX-License-Identifier: MIT
#pragma once

// A simulated console as a program or a test holds it, whatever carries its reports: it appears
// after its delay, serves, goes away, and does so again for each of its consoles.

#include <chrono>

#include "sim/sim_event.h"
#include "sim/sim_record.h"

namespace tessavo::sim {

class SimDevice {
 public:
  virtual ~SimDevice() = default;

  // Before Start: where the device tells what it does (on its own thread).
  virtual void SetEventLog(SimEventLog log) = 0;
  // Checks what can be checked on the caller's thread (throws), then appears after the appear delay
  // and serves until Stop, or until it has gone away for the last of its consoles.
  virtual void Start() = 0;
  // Goes away for good and joins the device's thread.
  virtual void Stop() = 0;
  // Goes away now as if unplugged (the host's handles fail); with consoles left it appears again.
  virtual void Unplug() = 0;

  virtual bool Present() const = 0;
  // Waits until console `number` (counted from 1) has appeared; true at once if it came and went.
  virtual bool WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const = 0;
  // A snapshot, safe to take while the device serves.
  virtual SimRecord Record() const = 0;
  // Waits until the device has gone away for the last time (true) or the time-out passed.
  virtual bool WaitUntilDone(std::chrono::milliseconds timeout) const = 0;
};

}  // namespace tessavo::sim
