// SPDX-License-Identifier: MIT
#pragma once

// The simulated console as a device on the virtual HID bus: a listening socket DIR/NAME.sock served
// on the lifecycle's thread. Tests start it in-process; tessavo-sim is the same thing as a program.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/polled_lifecycle.h"
#include "sim/sim_options.h"

namespace tessavo::sim {

class BusDevice final : public PolledConsoleLifecycle {
 public:
  BusDevice(std::filesystem::path busDirectory, SimOptions options);
  ~BusDevice() override;  // Stop()
  BusDevice(const BusDevice&) = delete;
  BusDevice& operator=(const BusDevice&) = delete;

  // Throws for a bus folder or a name it cannot serve on, before anything appears.
  void Start() override;
  std::filesystem::path SocketPath() const;

 private:
  std::optional<std::string> Appear(unsigned number) override;
  Served Serve(SimulatedConsole& console) override;
  std::string GoAway() override;

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tessavo::sim
