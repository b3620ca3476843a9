// SPDX-License-Identifier: MIT
#pragma once

// The kernel's USB/IP virtual host controller (vhci-hcd) through its sysfs folder: a device is
// attached to a free port of its USB 2 root hub by writing the port, a socket descriptor of this
// process (which the kernel keeps), a device id and the speed to `attach`, and detached by writing
// the port to `detach`. Linux; attaching needs root.

#include <filesystem>
#include <optional>
#include <string>

#include "sim/usbip/vhci_status.h"

namespace tessavo::sim::usbip {

class VhciController {
 public:
  explicit VhciController(std::filesystem::path directory) : m_directory(std::move(directory)) {}

  const std::filesystem::path& Directory() const { return m_directory; }
  std::filesystem::path AttachFile() const { return m_directory / "attach"; }

  struct Attached {
    VhciPort port;
    std::string usbPort;  // where the kernel's USB core sees the device, such as 3-1
  };
  // A full-speed device served over `socketFd` on the first free port; nothing when that fails,
  // the reason in `why`.
  std::optional<Attached> AttachFullSpeed(int socketFd, std::string& why) const;
  bool Detach(const VhciPort& port) const;
  // The usbfs node of the device on `usbPort` (/dev/bus/usb/BBB/DDD), empty when it is not there.
  std::string DeviceNode(const std::string& usbPort) const;

 private:
  std::optional<unsigned> HighSpeedBus() const;

  const std::filesystem::path m_directory;
};

}  // namespace tessavo::sim::usbip
