// SPDX-License-Identifier: MIT
// The 'D' frame with serial number and port: hosts of either kind read descriptions of either kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/bus/bus_frame.h"

namespace tessavo::bus {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Drops the header so that an encoded frame can be compared with WithTexts, which builds bodies
// only. The frame must be at least FRAME_HEADER_LENGTH bytes long.
Bytes Body(const Bytes& frame) {
  return Bytes(frame.begin() + FRAME_HEADER_LENGTH, frame.end());
}

// The console's ids and report lengths, then `texts`.
Bytes WithTexts(const std::string& texts) {
  // The texts go in first and the eight fixed bytes are then inserted before them. Those are four
  // 16-bit values, low byte first: 0x4242, 0xC003, 11 and 2244 (0x08C4, sent as C4 08).
  Bytes body(texts.begin(), texts.end());
  const Bytes fixed = {0x42, 0x42, 0x03, 0xC0, 0x0B, 0x00, 0xC4, 0x08};
  body.insert(body.begin(), fixed.begin(), fixed.end());
  return body;
}

// The body is a byte vector because it contains zero bytes; an expected text of "" means the field
// is absent or empty.
struct DescriptionCase {
  const char* name;
  Bytes body;
  const char* productName;
  const char* serialNumber;
  const char* port;
};

class DescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

// Vendor id 0x4242 reads the same in either byte order, so it is the output length that proves the
// order: C4 08 swapped would give 50184.
TEST_P(DescriptionTest, DecodesEveryText) {
  const auto description = DecodeDescription(GetParam().body);
  ASSERT_TRUE(description);
  EXPECT_EQ(description->vendorId, 0x4242);
  EXPECT_EQ(description->outputReportByteLength, 2244);
  EXPECT_EQ(description->productName, GetParam().productName);
  EXPECT_EQ(description->serialNumber, GetParam().serialNumber);
  EXPECT_EQ(description->port, GetParam().port);
}

// The explicit lengths keep the zero bytes, at which a plain C string would end: 7 + 1 + 5 + 1 + 5
// = 19. The literals are split before a digit because "\01" would be read as one octal escape. An
// empty serial keeps its separator, so the port is still the third text.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DescriptionTest,
    ::testing::Values(DescriptionCase{"NoTexts", WithTexts(""), "", "", ""},
                      DescriptionCase{"NameOnly", WithTexts("Tessavo"), "Tessavo", "", ""},
                      DescriptionCase{"Everything",
                                      WithTexts(std::string("Tessavo\0TSV-1\0"
                                                            "1-2.3",
                                                            19)),
                                      "Tessavo", "TSV-1", "1-2.3"},
                      DescriptionCase{"PortWithoutSerial",
                                      WithTexts(std::string("T\0\0"
                                                            "2-1",
                                                            6)),
                                      "T", "", "2-1"},
                      DescriptionCase{"SerialWithoutPort", WithTexts(std::string("T\0S", 3)), "T", "S", ""},
                      DescriptionCase{"LaterFieldsIgnored", WithTexts(std::string("T\0S\0P\0later", 11)), "T",
                                      "S", "P"}),
    [](const auto& test) { return std::string(test.param.name); });

// With no serial and no port, not even a separator is written, so the frame ends after the fixed
// values or after the name.
TEST(Description, WithoutSerialAndPortIsTheFrameEveryHostKnows) {
  const Bytes frame = EncodeDescription({0x4242, 0xC003, 11, 2244, {}, {}, {}});
  // The header is 'D', a zero byte and the body length 8, low byte first.
  EXPECT_EQ(frame, (Bytes{0x44, 0x00, 0x08, 0x00, 0x42, 0x42, 0x03, 0xC0, 0x0B, 0x00, 0xC4, 0x08}));
  const Bytes named = EncodeDescription({0x4242, 0xC003, 11, 2244, "Tessavo", {}, {}});
  EXPECT_EQ(Body(named), WithTexts("Tessavo"));
}

TEST(Description, SerialAndPortFollowTheNameEachBehindAZeroByte) {
  const Bytes frame = EncodeDescription({0x4242, 0xC003, 11, 2244, "Tessavo", "TSV-1", "1-2.3"});
  EXPECT_EQ(Body(frame), WithTexts(std::string("Tessavo\0TSV-1\0"
                                               "1-2.3",
                                               19)));
  // The length in the header counts the texts and their separators too: 8 fixed bytes plus 19 make
  // 27.
  EXPECT_EQ(frame[2], 8 + 19);
  // Both separators are written even when name and serial are empty; with fewer, "1-4" would be
  // decoded as one of those.
  const Bytes portOnly = EncodeDescription({0x4242, 0xC003, 11, 2244, {}, {}, "1-4"});
  EXPECT_EQ(Body(portOnly), WithTexts(std::string("\0\0"
                                                  "1-4",
                                                  5)));
}

}  // namespace
}  // namespace tessavo::bus
