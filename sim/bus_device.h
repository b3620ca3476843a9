// SPDX-License-Identifier: MIT
#pragma once

// The simulated console as a device on the virtual HID bus: a listening socket DIR/NAME.sock served
// on a thread of its own. Tests start it in-process; tessavo-sim is the same thing as a program.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_event.h"
#include "sim/sim_options.h"
#include "sim/sim_record.h"

namespace tessavo::sim {

class BusDevice {
 public:
  BusDevice(std::filesystem::path busDirectory, SimOptions options);
  ~BusDevice();  // Stop()
  BusDevice(const BusDevice&) = delete;
  BusDevice& operator=(const BusDevice&) = delete;

  // Appears (after options.appearDelay) and serves until Stop, or until it has gone away for the
  // last of options.consoles.
  void Start();
  // Before Start: where the device tells what it does (on its own thread).
  void SetEventLog(SimEventLog log);
  // Goes away for good: removes the socket, closes every connection, joins the thread.
  void Stop();
  // Goes away now as if unplugged (the connections fail); with consoles left it appears again.
  void Unplug();

  bool Present() const;
  std::filesystem::path SocketPath() const;
  // Waits until console `number` (counted from 1) has appeared; true at once if it came and went.
  bool WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const;
  // A snapshot, safe to take while the device serves.
  SimRecord Record() const;
  // Waits until the device has gone away for the last time (true) or the time-out passed.
  bool WaitUntilDone(std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tessavo::sim
