// SPDX-License-Identifier: MIT
#pragma once

// What the simulated console received, kept for tests and scripts to compare with what was sent.

#include <cstdint>
#include <string>
#include <vector>

namespace tessavo::sim {

// Across every console that appeared so far, in order: every output report (raw bytes, as written),
// and the payload lines of the data reports that were accepted (answered with ACK).
struct SimRecord {
  std::vector<std::vector<std::uint8_t>> outputReports;
  std::vector<std::string> acceptedLines;
  unsigned consolesServed = 0;    // consoles that appeared so far
  unsigned consolesFinished = 0;  // consoles that accepted a termination record
  bool transferFinished = false;  // the last console accepted a termination record
};

}  // namespace tessavo::sim
