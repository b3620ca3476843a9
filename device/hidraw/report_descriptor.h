// SPDX-License-Identifier: MIT
#pragma once

// What the updater needs of a HID report descriptor: the longest input and output report in bytes,
// counted as the Windows HID class driver counts them (the data of the largest report of each kind plus
// one byte for the report ID, which the driver puts in front even when the device numbers no reports).
// Linux hidraw only hands out the raw descriptor, so we parse it ourselves. The input comes from the
// device, so anything malformed is refused rather than guessed at.

#include <cstdint>
#include <span>
#include <string_view>

namespace tessavo {

struct ReportLayout {
  std::uint16_t inputReportByteLength = 0;   // 0 when the device has no input report
  std::uint16_t outputReportByteLength = 0;  // 0 when the device has no output report
  // The descriptor declares report IDs: every report starts with its ID on the wire. When false, the
  // system sends and delivers the reports without the ID byte.
  bool numberedReports = false;
};

enum class DescriptorError : std::uint8_t {
  None,
  Empty,
  TruncatedItem,         // an item's data reaches past the end
  LongItem,              // long items are reserved for a future version of HID and never used
  ReservedItem,          // an item of the reserved type
  BadReportId,           // report ID 0 (reserved) or wider than one byte
  ReportTooLong,         // report size x count overflows, or a report beyond 65535 bytes
  UnbalancedCollection,  // End Collection without Collection, or a collection left open
  UnbalancedPushPop,     // Pop without Push, or pushes nested absurdly deep
};

struct DescriptorParse {
  ReportLayout layout;
  DescriptorError error = DescriptorError::None;
  bool Ok() const { return error == DescriptorError::None; }
};

DescriptorParse ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

std::string_view DescribeDescriptorError(DescriptorError error);

}  // namespace tessavo
