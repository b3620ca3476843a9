// SPDX-License-Identifier: MIT
#include "sim/usbip/control_requests.h"

#include <algorithm>
#include <optional>

#include "sim/hid_report_descriptor.h"
#include "sim/usbip/usb_descriptors.h"

namespace tessavo::sim::usbip {
namespace {

// bmRequestType: direction (bit 7), type (bits 5-6), recipient (bits 0-4).
constexpr std::uint8_t TYPE_MASK = 0x60;
constexpr std::uint8_t TYPE_STANDARD = 0x00;
constexpr std::uint8_t TYPE_CLASS = 0x20;
constexpr std::uint8_t RECIPIENT_MASK = 0x1F;
constexpr std::uint8_t RECIPIENT_DEVICE = 0x00;
constexpr std::uint8_t RECIPIENT_INTERFACE = 0x01;
constexpr std::uint8_t RECIPIENT_ENDPOINT = 0x02;

constexpr std::uint8_t GET_STATUS = 0x00;
constexpr std::uint8_t CLEAR_FEATURE = 0x01;
constexpr std::uint8_t SET_FEATURE = 0x03;
constexpr std::uint8_t GET_DESCRIPTOR = 0x06;
constexpr std::uint8_t GET_CONFIGURATION = 0x08;
constexpr std::uint8_t SET_CONFIGURATION = 0x09;
constexpr std::uint8_t GET_INTERFACE = 0x0A;
constexpr std::uint8_t SET_INTERFACE = 0x0B;
constexpr std::uint16_t FEATURE_ENDPOINT_HALT = 0;

constexpr std::uint8_t HID_GET_REPORT = 0x01;
constexpr std::uint8_t HID_GET_IDLE = 0x02;
constexpr std::uint8_t HID_SET_REPORT = 0x09;
constexpr std::uint8_t HID_SET_IDLE = 0x0A;
constexpr std::uint8_t HID_SET_PROTOCOL = 0x0B;

ControlAnswer Stall() {
  return {.stall = true, .data = {}, .configured = false, .clearsOutHalt = false};
}

ControlAnswer Data(std::vector<std::uint8_t> data, std::uint16_t asked) {
  data.resize(std::min<std::size_t>(data.size(), asked));
  return {.stall = false, .data = std::move(data), .configured = false, .clearsOutHalt = false};
}

ControlAnswer Done() {
  return {};
}

std::optional<std::vector<std::uint8_t>> DeviceLevelDescriptor(const SimOptions& options, std::uint8_t type,
                                                               std::uint8_t index) {
  switch (type) {
    case DESCRIPTOR_DEVICE:
      return DeviceDescriptor(options);
    case DESCRIPTOR_CONFIGURATION:
      return index == 0 ? std::optional(ConfigurationDescriptor(options)) : std::nullopt;
    case DESCRIPTOR_STRING:
      return StringDescriptor(options, index);
    default:
      return std::nullopt;  // no device qualifier: the console is full speed only
  }
}

ControlAnswer Standard(const SimOptions& options, const SetupPacket& setup) {
  const std::uint8_t recipient = setup.requestType & RECIPIENT_MASK;
  const auto type = static_cast<std::uint8_t>(setup.value >> 8U);
  const auto index = static_cast<std::uint8_t>(setup.value & 0xFFU);
  switch (setup.request) {
    case GET_DESCRIPTOR: {
      std::optional<std::vector<std::uint8_t>> descriptor;
      if (recipient == RECIPIENT_DEVICE) {
        descriptor = DeviceLevelDescriptor(options, type, index);
      } else if (recipient == RECIPIENT_INTERFACE && setup.index == 0 && type == DESCRIPTOR_REPORT) {
        descriptor = ConsoleReportDescriptor(options);
      } else if (recipient == RECIPIENT_INTERFACE && setup.index == 0 && type == DESCRIPTOR_HID) {
        descriptor = HidDescriptor(options);
      }
      return descriptor ? Data(std::move(*descriptor), setup.length) : Stall();
    }
    case SET_CONFIGURATION:
      if (setup.value > CONFIGURATION_VALUE) {
        return Stall();
      }
      return {.stall = false,
              .data = {},
              .configured = setup.value == CONFIGURATION_VALUE,
              .clearsOutHalt = false};
    case GET_CONFIGURATION:
      return Data({CONFIGURATION_VALUE}, setup.length);
    case GET_STATUS:
      return Data({0, 0}, setup.length);
    case GET_INTERFACE:
      return Data({0}, setup.length);
    case SET_INTERFACE:
      return setup.value == 0 && setup.index == 0 ? Done() : Stall();
    case CLEAR_FEATURE:
      if (recipient == RECIPIENT_ENDPOINT && setup.value == FEATURE_ENDPOINT_HALT) {
        return {.stall = false,
                .data = {},
                .configured = false,
                .clearsOutHalt = (setup.index & 0xFFU) == ENDPOINT_OUT_ADDRESS};
      }
      return Done();
    case SET_FEATURE:
      return Done();  // remote wake-up: a console in update mode never sleeps
    default:
      return Stall();
  }
}

// The HID class requests: the console keeps no idle rate and has no boot protocol, but takes both
// settings; its reports go by the interrupt endpoints only.
ControlAnswer HidClass(const SetupPacket& setup) {
  if ((setup.requestType & RECIPIENT_MASK) != RECIPIENT_INTERFACE || setup.index != 0) {
    return Stall();
  }
  switch (setup.request) {
    case HID_SET_IDLE:
    case HID_SET_PROTOCOL:
      return Done();
    case HID_GET_IDLE:
      return Data({0}, setup.length);
    case HID_GET_REPORT:
    case HID_SET_REPORT:
    default:
      return Stall();
  }
}

}  // namespace

ControlAnswer AnswerControl(const SimOptions& options, const SetupPacket& setup) {
  switch (setup.requestType & TYPE_MASK) {
    case TYPE_STANDARD:
      return Standard(options, setup);
    case TYPE_CLASS:
      return HidClass(setup);
    default:
      return Stall();
  }
}

}  // namespace tessavo::sim::usbip
