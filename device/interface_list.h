// SPDX-License-Identifier: MIT
#pragma once

// What `tessavo-cli list` shows: every HID interface the backend sees, with its ids where they could be
// read, the consoles in update mode marked, and the ones this user may not open named with the fix.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_backend.h"

namespace tessavo {

struct InterfaceInfo {
  std::string path;
  std::optional<HidAttributes> attributes;  // nothing when the interface could not be opened
  bool isConsole = false;                   // vendor 0x4242, product 0xC003
  bool permissionDenied = false;
  std::string error;  // the system's reason when it could not be opened
};

std::vector<InterfaceInfo> ListInterfaces(HidBackend& backend);

// The advice for an interface this user may not open (names the udev rule on Linux).
std::string PermissionAdvice(const std::string& path);

}  // namespace tessavo
