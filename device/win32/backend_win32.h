// SPDX-License-Identifier: MIT
#pragma once

// The console through the Windows HID class driver: interfaces found with the device-setup services,
// one synchronous handle for queries and writes, one overlapped handle for reads.

#include <memory>

#include "device/hid_backend.h"

namespace tessavo {

std::unique_ptr<HidBackend> MakeWin32Backend();

}  // namespace tessavo
