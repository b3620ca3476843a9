// SPDX-License-Identifier: MIT
#pragma once

// The simulated console as a kernel HID device (Linux): created through /dev/uhid with a report
// descriptor of its own, so that the kernel's HID core binds a hidraw node to it exactly as it does
// for the console on USB. It answers like the console on the virtual bus (the same SimulatedConsole
// behind it) and is served on the lifecycle's thread. Creating a kernel device needs write access to
// /dev/uhid, usually root.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "sim/polled_lifecycle.h"
#include "sim/sim_options.h"

namespace tessavo::sim {

// Its report descriptor: ConsoleReportDescriptor (sim/hid_report_descriptor.h).

// Output reports are kept in the record as the kernel delivered them (through hidraw: as the host
// wrote them, report ID first).
class UhidDevice final : public PolledConsoleLifecycle {
 public:
  // Throws std::invalid_argument for report lengths the console or uhid cannot carry.
  explicit UhidDevice(SimOptions options, std::filesystem::path uhidPath = "/dev/uhid");
  ~UhidDevice() override;  // Stop()
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  // Opens the uhid node at once (throws std::system_error when that fails, so a missing module or
  // permission is told before anything else).
  void Start() override;

 private:
  bool Prepare(unsigned number) override;
  std::optional<std::string> Appear(unsigned number) override;
  Served Serve(SimulatedConsole& console) override;
  std::string GoAway() override;

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tessavo::sim
