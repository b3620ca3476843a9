// SPDX-License-Identifier: MIT
#pragma once

// The ids of a hidraw node as sysfs lists them in device/uevent ("HID_ID=0003:00004242:0000C003":
// bus, vendor, product in hex), readable without opening the node and so without its permissions.

#include <optional>
#include <string_view>

#include "device/hid_backend.h"

namespace tessavo {

std::optional<HidAttributes> ParseHidUevent(std::string_view uevent);

}  // namespace tessavo
