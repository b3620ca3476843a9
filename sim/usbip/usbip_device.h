// SPDX-License-Identifier: MIT
#pragma once

// The simulated console as a whole USB device (Linux): served over a USB/IP connection that it
// attaches itself to the kernel's virtual host controller (vhci-hcd) through the controller's sysfs
// `attach` file, handing the kernel one end of a socket pair. The kernel enumerates it on a port of
// its USB 2 root hub, usbhid binds it and a hidraw node appears under a real USB port, with the
// console's manufacturer, product and serial strings. The same SimulatedConsole answers as on every
// other transport; the USB faults (UsbFault) come on top. Attaching needs root.

#include <filesystem>
#include <memory>

#include "sim/polled_lifecycle.h"
#include "sim/sim_options.h"
#include "sim/usbip/usb_fault.h"

namespace tessavo::sim::usbip {

inline constexpr const char* DEFAULT_VHCI_DIRECTORY = "/sys/devices/platform/vhci_hcd.0";

// Output reports are kept in the record as the host wrote them, report ID 0 first (USB carries
// them without it).
class UsbipDevice final : public PolledConsoleLifecycle {
 public:
  // Throws std::invalid_argument for report lengths the console cannot carry.
  UsbipDevice(SimOptions options, UsbFault fault,
              std::filesystem::path vhciDirectory = DEFAULT_VHCI_DIRECTORY);
  ~UsbipDevice() override;  // Stop()
  UsbipDevice(const UsbipDevice&) = delete;
  UsbipDevice& operator=(const UsbipDevice&) = delete;

  // Checks that the controller is there (throws std::system_error naming the module otherwise).
  void Start() override;

 private:
  std::optional<std::string> Appear(unsigned number) override;
  Served Serve(SimulatedConsole& console) override;
  std::string GoAway() override;

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tessavo::sim::usbip
