// SPDX-License-Identifier: MIT
// Report lengths from real-world descriptors, counted as the Windows HID class driver counts them,
// and the malformed descriptors the parser must refuse.

#include "device/hidraw/report_descriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessavo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The boot keyboard the HID standard defines: modifiers, a reserved byte and six key codes in, five
// LEDs and three bits of padding out.
const Bytes BOOT_KEYBOARD = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

// Three buttons, five bits of padding, X, Y and wheel as signed bytes; no output report.
const Bytes WHEEL_MOUSE = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
    0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09,
    0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0,
};

// The console in update mode: vendor page 0xFF00, no report IDs, 10 bytes in, 2243 bytes out.
const Bytes CONSOLE = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x09, 0x02,        //   Usage (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x0A,        //   Report Count (10)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x03,        //   Usage (3)
    0x96, 0xC3, 0x08,  //   Report Count (2243)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// Two numbered input reports of 2 and 4 bytes, and a 7-byte feature report that reads never see.
const Bytes NUMBERED = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,  //
    0x85, 0x01, 0x95, 0x02, 0x09, 0x01, 0x81, 0x02,        // Report ID 1: 2 bytes in
    0x85, 0x02, 0x95, 0x04, 0x09, 0x01, 0x81, 0x02,        // Report ID 2: 4 bytes in
    0x85, 0x03, 0x95, 0x07, 0x09, 0x01, 0xB1, 0x02,        // Report ID 3: feature only
    0xC0,
};

// Push and Pop around a field: the field after Pop uses the size saved by Push.
const Bytes PUSH_POP = {
    0x75, 0x08, 0x95, 0x02, 0xA4, 0x75, 0x10, 0x81, 0x02, 0xB4, 0x81, 0x02,
};

struct LayoutCase {
  const char* name;
  Bytes descriptor;
  std::uint16_t input;
  std::uint16_t output;
  bool numbered;
};

class DescriptorLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DescriptorLayoutTest, GivesTheLongestReportsWithTheirIdByte) {
  const DescriptorParse parse = ParseReportDescriptor(GetParam().descriptor);
  ASSERT_TRUE(parse.Ok()) << DescribeDescriptorError(parse.error);
  EXPECT_EQ(parse.layout.inputReportByteLength, GetParam().input);
  EXPECT_EQ(parse.layout.outputReportByteLength, GetParam().output);
  EXPECT_EQ(parse.layout.numberedReports, GetParam().numbered);
}

INSTANTIATE_TEST_SUITE_P(RealWorld, DescriptorLayoutTest,
                         ::testing::Values(LayoutCase{"BootKeyboard", BOOT_KEYBOARD, 9, 2, false},
                                           LayoutCase{"WheelMouse", WHEEL_MOUSE, 5, 0, false},
                                           LayoutCase{"Console", CONSOLE, 11, 2244, false},
                                           LayoutCase{"NumberedReports", NUMBERED, 5, 0, true},
                                           LayoutCase{"PushAndPop", PUSH_POP, 7, 0, false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct MalformedCase {
  const char* name;
  Bytes descriptor;
  DescriptorError error;
};

class MalformedDescriptorTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescriptorTest, IsRefused) {
  const DescriptorParse parse = ParseReportDescriptor(GetParam().descriptor);
  EXPECT_EQ(parse.error, GetParam().error);
  EXPECT_EQ(parse.layout.inputReportByteLength, 0);
  EXPECT_EQ(parse.layout.outputReportByteLength, 0);
}

Bytes TruncatedConsole() {
  Bytes bytes = CONSOLE;
  bytes.resize(24);  // inside the two data bytes of Report Count (2243)
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, MalformedDescriptorTest,
    ::testing::Values(MalformedCase{"Empty", {}, DescriptorError::Empty},
                      MalformedCase{"TruncatedItem", TruncatedConsole(), DescriptorError::TruncatedItem},
                      MalformedCase{"TruncatedFourByteItem",
                                    {0x75, 0x08, 0x97, 0x01, 0x00},
                                    DescriptorError::TruncatedItem},
                      MalformedCase{"LongItem", {0xFE, 0x02, 0x10, 0xAA, 0xBB}, DescriptorError::LongItem},
                      MalformedCase{"ReservedItemType", {0x0D, 0x00}, DescriptorError::ReservedItem},
                      MalformedCase{"ReportIdZero", {0x85, 0x00}, DescriptorError::BadReportId},
                      MalformedCase{"ReportIdWide", {0x86, 0x00, 0x01}, DescriptorError::BadReportId},
                      // 255 bits x 0xFFFFFFFF fields overflows any 32-bit product.
                      MalformedCase{"SizeTimesCountOverflow",
                                    {0x75, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02},
                                    DescriptorError::ReportTooLong},
                      // 65535 data bytes and the ID byte do not fit the 16-bit report length.
                      MalformedCase{"ReportOfExactlyTooMany",
                                    {0x75, 0x08, 0x96, 0xFF, 0xFF, 0x91, 0x02},
                                    DescriptorError::ReportTooLong},
                      MalformedCase{"FieldsAddingUpPastTheLimit",
                                    {0x75, 0x08, 0x96, 0x00, 0x80, 0x81, 0x02, 0x81, 0x02},
                                    DescriptorError::ReportTooLong},
                      MalformedCase{"EndCollectionAlone", {0xC0}, DescriptorError::UnbalancedCollection},
                      MalformedCase{"CollectionLeftOpen",
                                    {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
                                    DescriptorError::UnbalancedCollection},
                      MalformedCase{"PopWithoutPush", {0xB4}, DescriptorError::UnbalancedPushPop},
                      MalformedCase{"PushesWithoutEnd", Bytes(17, 0xA4), DescriptorError::UnbalancedPushPop}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReportDescriptorTest, LargestReportThatFitsIsAccepted) {
  // 65534 data bytes and the ID byte: exactly the largest length there is.
  const DescriptorParse parse = ParseReportDescriptor(Bytes{0x75, 0x08, 0x96, 0xFE, 0xFF, 0x91, 0x02});
  ASSERT_TRUE(parse.Ok());
  EXPECT_EQ(parse.layout.outputReportByteLength, 0xFFFF);
}

}  // namespace
}  // namespace tessavo
