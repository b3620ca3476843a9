// SPDX-License-Identifier: MIT
#include "sim/usbip/vhci_status.h"

#include <sstream>
#include <string>

namespace tessavo::sim::usbip {
namespace {

constexpr unsigned STATE_FREE = 4;

}  // namespace

std::optional<VhciPort> FreeHighSpeedPort(std::string_view status) {
  std::istringstream lines{std::string(status)};
  std::string line;
  unsigned hubPort = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string hub;
    unsigned port = 0;
    unsigned state = 0;
    if (!(fields >> hub) || hub != "hs" || !(fields >> port >> state)) {
      continue;  // the heading, the USB 3 ports
    }
    ++hubPort;
    if (state == STATE_FREE) {
      return VhciPort{.port = port, .hubPort = hubPort};
    }
  }
  return std::nullopt;
}

}  // namespace tessavo::sim::usbip
