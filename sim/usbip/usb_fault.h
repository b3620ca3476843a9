// SPDX-License-Identifier: MIT
#pragma once

// The faults of a real cable and endpoint that only the console on USB can show, each from one
// data report on (counted as the console counts them: from 1, the first report after the two
// wake-ups, in the order the output reports arrive).

#include <cstdint>

namespace tessavo::sim::usbip {

enum class UsbFaultKind : std::uint8_t {
  None,
  Unplug,  // the cable is pulled while the report's transfer is pending: the connection ends
  Nak,     // the OUT endpoint takes no more data: its transfers stay unanswered until the host gives up
  Stall,   // the OUT endpoint answers every transfer with a stall (EPIPE on the host)
  Reset,   // the port is reset while the report's transfer is pending, once
};

struct UsbFault {
  UsbFaultKind kind = UsbFaultKind::None;
  unsigned atDataReport = 0;
};

}  // namespace tessavo::sim::usbip
