// SPDX-License-Identifier: MIT
#include "sim/hid_report_descriptor.h"
#include "transfer/gcc_false_positive.h"

namespace tessavo::sim {
namespace {

// Short items of the report descriptor, each a prefix byte followed by its data.
constexpr std::uint8_t ITEM_USAGE_PAGE_2 = 0x06;
constexpr std::uint8_t ITEM_USAGE = 0x09;
constexpr std::uint8_t ITEM_COLLECTION = 0xA1;
constexpr std::uint8_t ITEM_END_COLLECTION = 0xC0;
constexpr std::uint8_t ITEM_LOGICAL_MINIMUM = 0x15;
constexpr std::uint8_t ITEM_LOGICAL_MAXIMUM_2 = 0x26;
constexpr std::uint8_t ITEM_REPORT_SIZE = 0x75;
constexpr std::uint8_t ITEM_REPORT_COUNT_1 = 0x95;
constexpr std::uint8_t ITEM_REPORT_COUNT_2 = 0x96;
constexpr std::uint8_t ITEM_INPUT = 0x81;
constexpr std::uint8_t ITEM_OUTPUT = 0x91;
constexpr std::uint8_t COLLECTION_APPLICATION = 0x01;
constexpr std::uint8_t MAIN_DATA_VARIABLE_ABSOLUTE = 0x02;

// GCC 12 sees the items inserted past the end of the grown descriptor (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN2("-Warray-bounds", "-Wstringop-overread")
void AppendReportCount(std::vector<std::uint8_t>& descriptor, std::size_t count) {
  if (count <= 0xFF) {
    descriptor.insert(descriptor.end(), {ITEM_REPORT_COUNT_1, static_cast<std::uint8_t>(count)});
    return;
  }
  descriptor.insert(descriptor.end(), {ITEM_REPORT_COUNT_2, static_cast<std::uint8_t>(count & 0xFFU),
                                       static_cast<std::uint8_t>(count >> 8U)});
}
TESSAVO_GCC_FALSE_POSITIVE_END

}  // namespace

std::vector<std::uint8_t> ConsoleReportDescriptor(const SimOptions& options) {
  // clang-format off
  std::vector<std::uint8_t> descriptor = {
      ITEM_USAGE_PAGE_2, 0x00, 0xFF,  // vendor-defined page 0xFF00
      ITEM_USAGE, 0x01,
      ITEM_COLLECTION, COLLECTION_APPLICATION,
      ITEM_LOGICAL_MINIMUM, 0x00,
      ITEM_LOGICAL_MAXIMUM_2, 0xFF, 0x00,
      ITEM_REPORT_SIZE, 8,
  };
  // clang-format on
  AppendReportCount(descriptor, options.inputReportByteLength - 1U);
  descriptor.insert(descriptor.end(), {ITEM_USAGE, 0x01, ITEM_INPUT, MAIN_DATA_VARIABLE_ABSOLUTE});
  AppendReportCount(descriptor, options.outputReportByteLength - 1U);
  descriptor.insert(descriptor.end(),
                    {ITEM_USAGE, 0x01, ITEM_OUTPUT, MAIN_DATA_VARIABLE_ABSOLUTE, ITEM_END_COLLECTION});
  return descriptor;
}

}  // namespace tessavo::sim
