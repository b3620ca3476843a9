// SPDX-License-Identifier: MIT
#pragma once

// The host's end of one connection to a device on the virtual bus, speaking frames directly, so
// that the tests see exactly what the device puts on the wire.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "device/bus/bus_frame.h"
#include "tests/support/wait_bound.h"

namespace tessavo::sim::test {

using test_support::GENEROUS;
using test_support::QUIET;

class BusHost {
 public:
  // Connects and reads the description frame; fails the test when either does not work.
  explicit BusHost(const std::filesystem::path& socketPath);
  ~BusHost();
  BusHost(const BusHost&) = delete;
  BusHost& operator=(const BusHost&) = delete;

  const bus::Description& Description() const { return m_description; }

  void SendFrame(std::span<const std::uint8_t> frame);
  void SendReport(std::span<const std::uint8_t> report);
  // The next input report's body, or nothing when none came in time or the device closed.
  std::optional<std::vector<std::uint8_t>> ReadInput(std::chrono::milliseconds timeout = GENEROUS);
  // True when the device closed the connection within the time-out (input still queued is skipped).
  bool WaitClosed(std::chrono::milliseconds timeout = GENEROUS);
  // Closes the connection now, as a host closing its handle.
  void Close();

 private:
  // False on time-out or when the connection ended.
  bool ReadExactly(std::uint8_t* into, std::size_t count, std::chrono::milliseconds timeout);

  int m_fd = -1;
  bool m_ended = false;
  bus::Description m_description;
};

bool Exists(const std::filesystem::path& path);

// A fresh bus folder for one test, removed afterwards.
class TempBus {
 public:
  TempBus();
  ~TempBus();
  TempBus(const TempBus&) = delete;
  TempBus& operator=(const TempBus&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace tessavo::sim::test
