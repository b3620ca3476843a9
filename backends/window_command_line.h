// SPDX-License-Identifier: MIT
#pragma once

// Which console a window talks to, from its command line and environment: the simulated console in
// this process with --simulate or TESSAVO_SIMULATE=1 (for demonstrations and for wine, which has no
// HID devices of its own; --sim-latency MS or TESSAVO_SIM_LATENCY_MS slows it down), a virtual bus
// folder with --bus DIR or TESSAVO_BUS=DIR where the build has one, otherwise the system's HID
// devices. The Qt and the Win32 window read the same words the same way.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/backend_request.h"

namespace tessavo {

// The value of an environment variable, nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The simulated console's latency as --sim-latency or TESSAVO_SIM_LATENCY_MS gives it: a positive whole
// number of milliseconds, read as every numeric option is; anything else is no latency.
std::optional<std::chrono::milliseconds> SimulatedLatency(std::string_view text);

// `arguments` are the words after the program's name.
BackendRequest WindowBackendRequest(const std::vector<std::string>& arguments,
                                    const EnvironmentLookup& environment);

}  // namespace tessavo
