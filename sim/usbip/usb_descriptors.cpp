// SPDX-License-Identifier: MIT
#include "sim/usbip/usb_descriptors.h"

#include <string>

#include "sim/hid_report_descriptor.h"

namespace tessavo::sim::usbip {
namespace {

// Builds the descriptor bytes a USB host reads during enumeration, afresh from the options at each
// call and with no state kept. Values of two bytes go out low byte first through Low and High. The
// configuration is put together from the HID descriptor and two endpoints, and its stated total
// has to equal the bytes appended. The device descriptor and the string lookup must agree on which
// names are empty, or the host would be pointed to a string it cannot get.
constexpr std::uint8_t DEVICE_BYTES = 18;
constexpr std::uint8_t CONFIGURATION_BYTES = 9;
constexpr std::uint8_t INTERFACE_BYTES = 9;
constexpr std::uint8_t HID_BYTES = 9;
constexpr std::uint8_t ENDPOINT_BYTES = 7;
// A full-speed device of USB 1.1: the host asks it for no high-speed descriptors.
constexpr std::uint16_t USB_RELEASE = 0x0110;
// Releases are binary-coded decimal: 0x0111 reads 1.11 and 0x0100 reads 1.00.
constexpr std::uint16_t HID_RELEASE = 0x0111;
constexpr std::uint16_t DEVICE_RELEASE = 0x0100;
constexpr std::uint8_t CLASS_HID = 0x03;
// Bit 7 has to be set in every configuration; the bits for self-powered and remote wake-up stay
// clear.
constexpr std::uint8_t ATTRIBUTES_BUS_POWERED = 0x80;
constexpr std::uint8_t MAX_POWER_100_MA = 50;  // in units of 2 mA
constexpr std::uint8_t TRANSFER_INTERRUPT = 0x03;
constexpr std::uint8_t INTERVAL_1_MS = 1;

// With High this splits a value for the wire: 0x0409 goes out as 09 04.
std::uint8_t Low(std::uint16_t value) {
  return static_cast<std::uint8_t>(value & 0xFFU);
}
std::uint8_t High(std::uint16_t value) {
  return static_cast<std::uint8_t>(value >> 8U);
}

// Bit 7 of the address is the direction, so 0x81 and 0x01 are endpoint 1 in and out. The packet
// size of 64 goes out as 40 00.
void AppendEndpoint(std::vector<std::uint8_t>& out, std::uint8_t address) {
  out.insert(out.end(), {ENDPOINT_BYTES, DESCRIPTOR_ENDPOINT, address, TRANSFER_INTERRUPT,
                         Low(MAX_PACKET_BYTES), High(MAX_PACKET_BYTES), INTERVAL_1_MS});
}

// The names are ASCII or UTF-8; a character beyond U+FFFF has no single UTF-16 unit and becomes '?'.
std::vector<std::uint8_t> StringOf(const std::string& text) {
  // The first byte holds the place of the length, known only after the text is converted.
  std::vector<std::uint8_t> out = {0, DESCRIPTOR_STRING};
  // The length must fit one byte. Two header bytes and 126 units make 254; another unit would make
  // 256, so longer text is cut there.
  for (std::size_t at = 0; at < text.size() && out.size() + 2 <= 0xFF;) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::uint32_t code = lead;
    std::size_t width = 1;
    if (lead >= 0xE0 && lead < 0xF0 && at + 2 < text.size()) {
      // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, sent as AC 20.
      code = ((lead & 0x0FU) << 12U) | ((static_cast<unsigned char>(text[at + 1]) & 0x3FU) << 6U) |
             (static_cast<unsigned char>(text[at + 2]) & 0x3FU);
      width = 3;
    } else if (lead >= 0xC0 && lead < 0xE0 && at + 1 < text.size()) {
      // For example C3 A9 gives 0xC0 | 0x29 = 0xE9.
      code = ((lead & 0x1FU) << 6U) | (static_cast<unsigned char>(text[at + 1]) & 0x3FU);
      width = 2;
    } else if (lead >= 0x80) {
      // A lead of 0xF0 or more skips four bytes for one '?'. A stray continuation byte or a
      // sequence cut off by the end of the text gives one '?' for its byte. The step may pass the
      // end, which the loop's test allows for.
      code = '?';
      width = lead >= 0xF0 ? 4 : 1;
    }
    out.push_back(static_cast<std::uint8_t>(code & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(code >> 8U));
    at += width;
  }
  out[0] = static_cast<std::uint8_t>(out.size());
  return out;
}

}  // namespace

// An empty name gets index 0, which means no string in USB. The 64 here is the packet size of
// endpoint 0, and the last byte is the number of configurations.
std::vector<std::uint8_t> DeviceDescriptor(const SimOptions& options) {
  const std::uint8_t serial = options.serialNumber.empty() ? 0 : STRING_SERIAL;
  return {DEVICE_BYTES,
          DESCRIPTOR_DEVICE,
          Low(USB_RELEASE),
          High(USB_RELEASE),
          0,  // the class is the interface's
          0,
          0,
          static_cast<std::uint8_t>(MAX_PACKET_BYTES),
          Low(options.vendorId),
          High(options.vendorId),
          Low(options.productId),
          High(options.productId),
          Low(DEVICE_RELEASE),
          High(DEVICE_RELEASE),
          options.manufacturerName.empty() ? std::uint8_t{0} : STRING_MANUFACTURER,
          options.productName.empty() ? std::uint8_t{0} : STRING_PRODUCT,
          serial,
          1};
}

// The report descriptor's length is measured from the descriptor itself, so the two cannot drift
// apart when options change it.
std::vector<std::uint8_t> HidDescriptor(const SimOptions& options) {
  const auto reportBytes = static_cast<std::uint16_t>(ConsoleReportDescriptor(options).size());
  return {HID_BYTES, DESCRIPTOR_HID,    Low(HID_RELEASE), High(HID_RELEASE), 0,
          1,         DESCRIPTOR_REPORT, Low(reportBytes), High(reportBytes)};
}

std::vector<std::uint8_t> ConfigurationDescriptor(const SimOptions& options) {
  // 9 + 9 + 9 + 2 * 7 = 41 bytes, the length a host uses to read the whole configuration in one
  // request. A descriptor added below must be added here too.
  constexpr std::uint16_t total = CONFIGURATION_BYTES + INTERFACE_BYTES + HID_BYTES + 2 * ENDPOINT_BYTES;
  std::vector<std::uint8_t> out = {CONFIGURATION_BYTES,
                                   DESCRIPTOR_CONFIGURATION,
                                   Low(total),
                                   High(total),
                                   1,  // interfaces
                                   CONFIGURATION_VALUE,
                                   0,  // no name
                                   ATTRIBUTES_BUS_POWERED,
                                   MAX_POWER_100_MA};
  // Interface 0, alternate setting 0, two endpoints, class HID with no boot subclass or protocol,
  // and no name.
  out.insert(out.end(), {INTERFACE_BYTES, DESCRIPTOR_INTERFACE, 0, 0, 2, CLASS_HID, 0, 0, 0});
  const std::vector<std::uint8_t> hid = HidDescriptor(options);
  out.insert(out.end(), hid.begin(), hid.end());
  AppendEndpoint(out, ENDPOINT_IN_ADDRESS);
  AppendEndpoint(out, ENDPOINT_OUT_ADDRESS);
  return out;
}

// The empty checks mirror those of DeviceDescriptor, so an index given as 0 there has no string
// here either.
std::optional<std::vector<std::uint8_t>> StringDescriptor(const SimOptions& options, std::uint8_t index) {
  switch (index) {
    case 0:
      return std::vector<std::uint8_t>{4, DESCRIPTOR_STRING, Low(LANGUAGE_ENGLISH_US),
                                       High(LANGUAGE_ENGLISH_US)};
    case STRING_MANUFACTURER:
      return options.manufacturerName.empty() ? std::nullopt
                                              : std::optional(StringOf(options.manufacturerName));
    case STRING_PRODUCT:
      return options.productName.empty() ? std::nullopt : std::optional(StringOf(options.productName));
    case STRING_SERIAL:
      return options.serialNumber.empty() ? std::nullopt : std::optional(StringOf(options.serialNumber));
    default:
      return std::nullopt;
  }
}

}  // namespace tessavo::sim::usbip
