// SPDX-License-Identifier: MIT
// A console that sends nonsense: frames that break the bus protocol end the connection (the console
// counts as gone), reports that are merely odd are read as far as they make sense, and a search
// never keeps a device that cannot describe itself.

#include <string>

#include "device/bus/bus_frame.h"
#include "tests/device/bus_fixture.h"
#include "transfer/device_text.h"

namespace tessavo::testing {
namespace {

// Parentheses matter here: they ask for `count` copies of `value`, where braces would list the two
// as elements.
Frame Bytes(std::size_t count, std::uint8_t value = 0) {
  return Frame(count, value);
}

// Uses the ids that the tests search for, so a device is never passed over merely for its ids and
// only the lengths under test decide.
bus::Description ConsoleWith(std::uint16_t inputLength, std::uint16_t outputLength) {
  return {.vendorId = DEVICE_VENDOR_ID,
          .productId = DEVICE_PRODUCT_ID,
          .inputReportByteLength = inputLength,
          .outputReportByteLength = outputLength,
          .productName = {}};
}

struct BrokenFrameCase {
  const char* name;
  Frame frame;
};

// BusTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BrokenFrameTest : public BusTest, public ::testing::WithParamInterface<BrokenFrameCase> {};

TEST_P(BrokenFrameTest, EndsTheConnectionAndReportsTheConsoleGone) {
  ScriptedBusDevice& device = AddDevice();
  device.AnswerOutputs({{GetParam().frame, InputFrame(STATUS_ACK)}});
  Connect(Access());

  ASSERT_TRUE(m_sink.WaitForPosts(1));
  const auto posts = m_sink.Posts();
  ASSERT_EQ(posts.size(), 1U) << "nothing after the broken frame may be read";
  EXPECT_EQ(posts[0].report.status, STATUS_NONE);
  EXPECT_EQ(posts[0].report.origin, ReportOrigin::DeviceGone);
  EXPECT_TRUE(device.WaitForOpenConnections(0, GENEROUS));
}

// Each frame has one thing wrong. Reports of 10 and 12 bytes lie on either side of the announced
// 11, while the unknown kind and the bad header byte come with a correct 11. The repeated
// description and the output report are well formed but have no place in this direction at this
// time.
INSTANTIATE_TEST_SUITE_P(
    Frames, BrokenFrameTest,
    ::testing::Values(BrokenFrameCase{"InputReportShorterThanAnnounced", RawFrame('I', 0, Bytes(10, 0xA9))},
                      BrokenFrameCase{"InputReportLongerThanAnnounced", RawFrame('I', 0, Bytes(12, 0xA9))},
                      BrokenFrameCase{"EmptyInputReport", RawFrame('I', 0, {})},
                      BrokenFrameCase{"UnknownKind", RawFrame('X', 0, Bytes(11))},
                      BrokenFrameCase{"SecondHeaderByteNotZero", RawFrame('I', 1, Bytes(11))},
                      BrokenFrameCase{"DescriptionAgain", bus::EncodeDescription(ConsoleWith(11, 2244))},
                      BrokenFrameCase{"OutputReportFromTheDevice", RawFrame('O', 0, Bytes(2244))}),
    [](const auto& test) { return std::string(test.param.name); });

struct OddTextCase {
  const char* name;
  Frame frame;
  const char* expected;
};

class OddTextTest : public BusTest, public ::testing::WithParamInterface<OddTextCase> {};

TEST_P(OddTextTest, IsReadAsFarAsItMakesSenseAndTheConsoleStays) {
  ScriptedBusDevice& device = AddDevice();
  device.AnswerOutputs({{GetParam().frame}});
  Connect(Access());

  ASSERT_TRUE(m_sink.WaitForPosts(1));
  const auto posts = m_sink.Posts();
  EXPECT_EQ(posts[0].report.status, STATUS_TEXT_ONLY);
  EXPECT_EQ(posts[0].report.text, GetParam().expected);
  // A connected console holds two connections, and odd text must close neither.
  EXPECT_EQ(device.OpenConnections(), 2U);
}

// A claimed length of 100 in an 11-byte report gives just the eight letters present. 0x80 is -128
// as a signed byte and gives no text. The zero byte between A and B is dropped and does not end
// the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, OddTextTest,
    ::testing::Values(
        OddTextCase{"LengthPastTheReport", InputFrame(STATUS_TEXT_ONLY, "ABCDEFGH", 11, 100), "ABCDEFGH"},
        OddTextCase{"NegativeLength", InputFrame(STATUS_TEXT_ONLY, "ABC", 11, 0x80), ""},
        OddTextCase{"ZeroBytesVanish", InputFrame(STATUS_TEXT_ONLY, std::string("A\0B", 3)), "AB"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(BusTest, FloodOfTextFragmentsIsPostedOnceWithBoundedText) {
  ScriptedBusDevice& device = AddDevice();
  Frames flood = {InputFrame(STATUS_TEXT_FIRST, "ABCDEFGH")};
  for (int i = 0; i < 20000; ++i) {
    flood.push_back(InputFrame(STATUS_TEXT_MORE, "ABCDEFGH"));
  }
  flood.push_back(InputFrame(STATUS_TEXT_END, "!"));
  device.AnswerOutputs({flood, {InputFrame(STATUS_ACK)}});
  DeviceAccess& access = Access();
  Connect(access);

  ASSERT_TRUE(m_sink.WaitForPosts(1));
  ASSERT_TRUE(WaitUntil([] { return !g_readerArmed; }));
  ASSERT_TRUE(access.WriteReport(m_report));
  g_readerArmed = true;
  ASSERT_TRUE(m_sink.WaitForPosts(2));
  const auto posts = m_sink.Posts();
  ASSERT_EQ(posts.size(), 2U);
  ASSERT_TRUE(posts[0].report.text.has_value());
  EXPECT_EQ(posts[0].report.text->size(), DEVICE_TEXT_MAX);
  EXPECT_TRUE(posts[0].report.text->starts_with("ABCDEFGHABCDEFGH"));
  EXPECT_EQ(posts[1].report.status, STATUS_ACK);
}

TEST_F(BusTest, ConsoleWithoutRoomForAStatusByteIsGivenUp) {
  ScriptedBusDevice& device = AddDevice({.description = ConsoleWith(1, 2244)});
  Connect(Access());
  ASSERT_TRUE(m_sink.WaitForPosts(1));
  EXPECT_EQ(m_sink.Posts()[0].report.origin, ReportOrigin::DeviceGone);
  EXPECT_TRUE(device.WaitForOpenConnections(0, GENEROUS));
}

struct BadGreetingCase {
  const char* name;
  Frame greeting;
};

class BadGreetingTest : public BusTest, public ::testing::WithParamInterface<BadGreetingCase> {};

TEST_P(BadGreetingTest, DeviceIsSkippedAndNothingStaysOpen) {
  ScriptedBusDevice& device = AddDevice({.greeting = GetParam().greeting});
  DeviceAccess& access = Access();
  EXPECT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_FALSE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_TRUE(access.Log().Lines().empty());
  EXPECT_EQ(device.ConnectionsAccepted(), 2U);
  EXPECT_TRUE(device.WaitForOpenConnections(0, GENEROUS));
}

// The truncated description has 5 of the 8 fixed bytes, while the unknown kind has all 8, so only
// its letter is wrong. With an empty greeting nothing arrives at all, and the search has to give
// up by itself.
INSTANTIATE_TEST_SUITE_P(
    Greetings, BadGreetingTest,
    ::testing::Values(BadGreetingCase{"ZeroInputLength", bus::EncodeDescription(ConsoleWith(0, 2244))},
                      BadGreetingCase{"ZeroOutputLength", bus::EncodeDescription(ConsoleWith(11, 0))},
                      BadGreetingCase{"TruncatedDescription", RawFrame('D', 0, {0x42, 0x42, 0x03, 0xC0, 11})},
                      BadGreetingCase{"InputReportFirst", InputFrame(STATUS_ACK)},
                      BadGreetingCase{"UnknownKind", RawFrame('Z', 0, Bytes(8))},
                      BadGreetingCase{"Silence", Frame{}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tessavo::testing
