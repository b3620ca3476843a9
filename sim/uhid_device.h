// SPDX-License-Identifier: MIT
#pragma once

// The simulated console as a kernel HID device (Linux): created through /dev/uhid with a report
// descriptor of its own, so that the kernel's HID core binds a hidraw node to it exactly as it does
// for the console on USB. It answers like the console on the virtual bus (the same SimulatedConsole
// behind it) and is served on a thread of its own. Creating a kernel device needs write access to
// /dev/uhid, usually root.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "sim/sim_event.h"
#include "sim/sim_options.h"
#include "sim/sim_record.h"

namespace tessavo::sim {

// The report descriptor the device presents: one application collection on the vendor page 0xFF00,
// no report IDs, an input report of inputReportByteLength - 1 data bytes and an output report of
// outputReportByteLength - 1 (the report ID byte is not part of an unnumbered report's data).
std::vector<std::uint8_t> UhidReportDescriptor(const SimOptions& options);

class UhidDevice {
 public:
  // Throws std::invalid_argument for report lengths the console or uhid cannot carry.
  explicit UhidDevice(SimOptions options, std::filesystem::path uhidPath = "/dev/uhid");
  ~UhidDevice();  // Stop()
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  // Before Start: where the device tells what it does (on its own thread).
  void SetEventLog(SimEventLog log);
  // Opens the uhid node at once (throws std::system_error when that fails, so a missing module or
  // permission is told before anything else), then appears after options.appearDelay and serves
  // until Stop, or until it has gone away for the last of options.consoles.
  void Start();
  // Goes away for good: destroys the kernel device, joins the thread.
  void Stop();
  // Goes away now as if unplugged (the host's handles fail); with consoles left it appears again.
  void Unplug();

  bool Present() const;
  // Waits until console `number` (counted from 1) has appeared; true at once if it came and went.
  bool WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const;
  // A snapshot, safe to take while the device serves. Output reports are kept as the kernel
  // delivered them (through hidraw: as the host wrote them, report ID first).
  SimRecord Record() const;
  // Waits until the device has gone away for the last time (true) or the time-out passed.
  bool WaitUntilDone(std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tessavo::sim
