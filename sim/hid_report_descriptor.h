// SPDX-License-Identifier: MIT
#pragma once

// The report descriptor the console presents to a kernel's HID core, on every transport that has
// one (uhid, USB): one application collection on the vendor page 0xFF00, no report IDs, an input
// report of inputReportByteLength - 1 data bytes and an output report of outputReportByteLength - 1
// (the report ID byte is not part of an unnumbered report's data).

#include <cstdint>
#include <vector>

#include "sim/sim_options.h"

namespace tessavo::sim {

std::vector<std::uint8_t> ConsoleReportDescriptor(const SimOptions& options);

}  // namespace tessavo::sim
