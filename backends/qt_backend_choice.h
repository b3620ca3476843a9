// SPDX-License-Identifier: MIT
#pragma once

// Which bus the window talks to, as its command line says: the in-process simulated console, a
// virtual bus folder, or the system's HID devices.

#include <memory>

#include "app/qt/command_line.h"
#include "device/hid_backend.h"

namespace tessavo {

std::unique_ptr<HidBackend> ChooseBackend(const WindowCommandLine& commandLine);

}  // namespace tessavo
