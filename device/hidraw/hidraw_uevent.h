// SPDX-License-Identifier: MIT
#pragma once

// The ids of a hidraw node as sysfs lists them in device/uevent ("HID_ID=0003:00004242:0000C003":
// bus, vendor, product in hex), readable without opening the node and so without its permissions.

#include <optional>
#include <string>
#include <string_view>

#include "device/hid_backend.h"

namespace tessavo {

std::optional<HidAttributes> ParseHidUevent(std::string_view uevent);

// What the same file says about the device besides its ids: HID_NAME, HID_UNIQ (the serial number,
// empty when the device has none) and HID_PHYS (where the device sits, "usb-0000:00:14.0-2.3/input0").
struct HidUeventNames {
  std::string name;
  std::string uniq;
  std::string phys;
};
HidUeventNames ParseHidUeventNames(std::string_view uevent);

// The port of a USB device from its sysfs attributes "busnum" and "devpath": "1" and "2.3" give
// "1-2.3", the kernel's own name for the port. Nothing when either is empty or not what it should be.
std::optional<std::string> UsbPortPath(std::string_view busnum, std::string_view devpath);

}  // namespace tessavo
