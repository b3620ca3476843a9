// SPDX-License-Identifier: MIT
#pragma once

// The virtual host controller's `status` file: one line per port, "hs" (USB 2 root hub) or "ss"
// (USB 3), the port number the `attach` file takes, and the port's state (004: free).

#include <optional>
#include <string_view>

namespace tessavo::sim::usbip {

struct VhciPort {
  unsigned port = 0;     // as the attach and detach files take it
  unsigned hubPort = 0;  // on its root hub, counted from 1: the USB device is BUS-hubPort
};

// The first free port of the USB 2 root hub, where a full-speed device is attached.
std::optional<VhciPort> FreeHighSpeedPort(std::string_view status);

}  // namespace tessavo::sim::usbip
