// SPDX-License-Identifier: MIT
// The console on USB before it reaches a kernel: what it refuses on the caller's thread, with a
// message that names the cause (the USB/IP attach itself is tried in the qemu guest,
// tests/kernel/run).

#ifdef TESSAVO_HAVE_USBIP

#include "sim/usbip/usbip_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tessavo::sim::usbip {
namespace {

TEST(UsbipDeviceTest, AMissingHostControllerIsNamedWithItsModule) {
  const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "tessavo-no-vhci-here";
  UsbipDevice device(SimOptions{}, UsbFault{}, nowhere);
  try {
    device.Start();
    FAIL() << "started without a host controller";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("vhci-hcd"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(nowhere.string()), std::string::npos) << error.what();
  }
  EXPECT_FALSE(device.Present());
}

TEST(UsbipDeviceTest, RefusesAnInputReportLongerThanOnePacket) {
  SimOptions options;
  options.inputReportByteLength = 66;  // 65 data bytes
  EXPECT_THROW((UsbipDevice{options, UsbFault{}}), std::invalid_argument);
  options.inputReportByteLength = 65;
  EXPECT_NO_THROW((UsbipDevice{options, UsbFault{}}));
}

}  // namespace
}  // namespace tessavo::sim::usbip

#endif
