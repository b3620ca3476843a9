// SPDX-License-Identifier: MIT
#pragma once

// The answers of the console's control endpoint to the standard and HID class requests a host
// sends while it enumerates and binds the device: descriptors, configuration, idle rate, protocol,
// status, halt feature. A request the console does not know is stalled, as a device does.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/sim_options.h"
#include "sim/usbip/usbip_wire.h"

namespace tessavo::sim::usbip {

struct ControlAnswer {
  bool stall = false;
  std::vector<std::uint8_t> data;  // an IN request's data, no longer than it asked for
  // Side effects for the device's state.
  bool configured = false;     // SET_CONFIGURATION with the console's configuration
  bool clearsOutHalt = false;  // CLEAR_FEATURE(ENDPOINT_HALT) on the OUT endpoint
};

ControlAnswer AnswerControl(const SimOptions& options, const SetupPacket& setup);

}  // namespace tessavo::sim::usbip
