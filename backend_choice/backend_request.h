// SPDX-License-Identifier: MIT
#pragma once

// Which HID backend a front end talks to, decided in one place: the platform's HID devices, a
// virtual bus folder, or a simulated console inside this process. Front ends say what they were
// asked for as a BackendRequest; none of them builds a backend of its own.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "device/hid_backend.h"
#include "sim/sim_options.h"

namespace tessavo {

// The simulated console is switched on a moment after the front end asks for it: one that is there
// at start-up would be taken only after it had been switched off again.
inline constexpr std::chrono::milliseconds SIMULATED_APPEAR_DELAY{500};

// What the simulated console is and how it (mis)behaves.
using SimulatedConsoleOptions = sim::SimOptions;

struct BackendRequest {
  enum class Kind : std::uint8_t {
    Platform,    // hidraw on Linux, the HID class driver on Windows
    VirtualBus,  // --bus DIR or TESSAVO_BUS
    Simulated,   // --simulate: a console on a thread of this process
  };
  Kind kind = Kind::Platform;
  std::filesystem::path busDirectory;  // with VirtualBus
  SimulatedConsoleOptions simulated;   // with Simulated
};

// What a command line asked for: a simulated console comes before a bus folder, and neither means
// the platform's HID devices.
inline BackendRequest RequestedBackend(bool simulate, const std::optional<std::string>& busDirectory,
                                       const SimulatedConsoleOptions& simulated) {
  BackendRequest request;
  if (simulate) {
    request.kind = BackendRequest::Kind::Simulated;
    request.simulated = simulated;
  } else if (busDirectory) {
    request.kind = BackendRequest::Kind::VirtualBus;
    request.busDirectory = *busDirectory;
  }
  return request;
}

// Nothing when the backend asked for cannot be had in this build; `whyNot` then says why.
std::unique_ptr<HidBackend> MakeBackend(const BackendRequest& request, std::string& whyNot);

// The same for a look at what is there now (`list`): a simulated console is switched on at once, and
// the backend is handed out once it has appeared.
std::unique_ptr<HidBackend> MakeBackendToList(const BackendRequest& request, std::string& whyNot);

}  // namespace tessavo
