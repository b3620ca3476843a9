// SPDX-License-Identifier: MIT
#pragma once

// The platform's own backend, chosen at build time. The virtual bus (device/bus/bus_backend.h) is
// built where Unix sockets exist and chosen at run time.

#include <memory>

#include "device/hid_backend.h"

namespace tessavo {

// hidraw on Linux, the Windows HID class driver on Windows.
std::unique_ptr<HidBackend> MakePlatformBackend();

}  // namespace tessavo
