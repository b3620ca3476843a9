// SPDX-License-Identifier: MIT
#pragma once

// The console as a full-speed USB HID device: its device and configuration descriptors (one
// interface of class HID with an interrupt IN and an interrupt OUT endpoint of 64-byte packets), the
// HID descriptor that names its report descriptor, and its strings (manufacturer, product, serial).

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/sim_options.h"

namespace tessavo::sim::usbip {

inline constexpr std::uint8_t DESCRIPTOR_DEVICE = 0x01;
inline constexpr std::uint8_t DESCRIPTOR_CONFIGURATION = 0x02;
inline constexpr std::uint8_t DESCRIPTOR_STRING = 0x03;
inline constexpr std::uint8_t DESCRIPTOR_INTERFACE = 0x04;
inline constexpr std::uint8_t DESCRIPTOR_ENDPOINT = 0x05;
inline constexpr std::uint8_t DESCRIPTOR_HID = 0x21;
inline constexpr std::uint8_t DESCRIPTOR_REPORT = 0x22;

inline constexpr std::uint8_t ENDPOINT_IN_ADDRESS = 0x81;
inline constexpr std::uint8_t ENDPOINT_OUT_ADDRESS = 0x01;
inline constexpr std::uint32_t INTERRUPT_ENDPOINT = 1;  // both directions use endpoint number 1
inline constexpr std::uint16_t MAX_PACKET_BYTES = 64;
inline constexpr std::uint8_t CONFIGURATION_VALUE = 1;

inline constexpr std::uint8_t STRING_MANUFACTURER = 1;
inline constexpr std::uint8_t STRING_PRODUCT = 2;
inline constexpr std::uint8_t STRING_SERIAL = 3;
inline constexpr std::uint16_t LANGUAGE_ENGLISH_US = 0x0409;

std::vector<std::uint8_t> DeviceDescriptor(const SimOptions& options);
// The whole configuration: configuration, interface, HID and both endpoint descriptors.
std::vector<std::uint8_t> ConfigurationDescriptor(const SimOptions& options);
std::vector<std::uint8_t> HidDescriptor(const SimOptions& options);
// String 0 lists the one language; 1-3 are the names (UTF-16LE). Nothing for a string the
// console does not have (an empty serial is no string: the device descriptor names none).
std::optional<std::vector<std::uint8_t>> StringDescriptor(const SimOptions& options, std::uint8_t index);

}  // namespace tessavo::sim::usbip
