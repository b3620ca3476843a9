// SPDX-License-Identifier: MIT
#pragma once

// The console as an update record names it (the terminal's and the windows'): the model it gave, and
// where the system says it is (its port, serial number and device node).

#include <string>
#include <utility>

#include "device/device_access.h"
#include "transfer/update_record_builder.h"

namespace tessavo {

// Asked of `device` now, while the console may still be there.
inline ConsoleIdentity RecordedIdentity(DeviceAccess& device, std::string model) {
  const HidIdentity identity = device.ConnectedIdentity();
  return {std::move(model), identity.port, identity.serialNumber, device.ConnectedPath()};
}

}  // namespace tessavo
