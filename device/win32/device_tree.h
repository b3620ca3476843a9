// SPDX-License-Identifier: MIT
#pragma once

// The system's device tree as the Windows backend reads it: which HID interfaces are present, and
// what the tree and the HID class driver tell of one without opening it for reading or writing (its
// product and serial number texts, the USB port it is plugged into). Nothing here is written to a
// device or claims one.

#include <optional>
#include <string>
#include <vector>

#include "device/hid_backend.h"

namespace tessavo {

// The DevicePath of every HID interface present; nothing when the system would not list them, and
// then `error` is the system's code for why.
std::optional<std::vector<std::string>> PresentHidInterfaces(unsigned long& error);

// The interface's product name and serial number, and where its USB device is plugged in (empty
// when it is not on USB or the system does not say).
HidIdentity IdentifyHidInterface(const std::string& path);

}  // namespace tessavo
