// SPDX-License-Identifier: MIT
#pragma once

// Which console the dialog talks to: the simulated console inside this process when the command line
// has --simulate or TESSAVO_SIMULATE is 1 (for demonstrations and for running under wine, which has
// no HID devices of its own), otherwise the Windows HID devices. --sim-latency MS (or
// TESSAVO_SIM_LATENCY_MS) slows the simulated console down.

#include <memory>
#include <string>

#include "device/hid_backend.h"

namespace tessavo::win32 {

bool WantsSimulatedConsole(const std::string& commandLine);
std::unique_ptr<HidBackend> MakeUpdaterBackend(const std::string& commandLine);

}  // namespace tessavo::win32
