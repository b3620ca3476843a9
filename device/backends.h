// SPDX-License-Identifier: MIT
#pragma once

// The backends this build has. The platform's own is chosen at build time; the virtual bus is chosen
// at run time (`--bus DIR` or TESSAVO_BUS).

#include <filesystem>
#include <memory>

#include "device/hid_backend.h"

namespace tessavo {

// hidraw on Linux, the Windows HID class driver on Windows.
std::unique_ptr<HidBackend> MakePlatformBackend();

// The devices are the sockets DIR/*.sock, examined in the order of their names.
std::unique_ptr<HidBackend> MakeVirtualBusBackend(const std::filesystem::path& busDirectory);

}  // namespace tessavo
