// SPDX-License-Identifier: MIT
#include "transfer/device_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "transfer/input_dispatch.h"
#include "transfer/wire_format.h"

namespace tessavo {
namespace {

// Checks how InputDispatcher joins the text fragments a console sends, and when it posts a text
// and disarms the reader. TextReport and Bytes build the raw reports, and Dispatch takes them one
// at a time, its second argument telling whether a transfer is running. The dispatcher keeps the
// text between calls, so the order of the reports matters. IsIdentificationText is checked alone,
// without reports.
std::vector<std::uint8_t> TextReport(std::uint8_t status, std::vector<std::uint8_t> text, int length = -1) {
  std::vector<std::uint8_t> report(INPUT_REPORT_RESERVED, 0);
  report[STATUS_OFFSET] = status;
  // A negative length stands for the true size; any other is sent as one byte, even where it
  // contradicts the text.
  report[TEXT_LENGTH_OFFSET] = static_cast<std::uint8_t>(length < 0 ? static_cast<int>(text.size()) : length);
  std::copy(text.begin(), text.end(), report.begin() + TEXT_OFFSET);
  return report;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(DeviceText, ThreeFragmentsArePostedOnceAsOneText) {
  InputDispatcher dispatcher;
  const std::string whole = "Marvek TESSAVO A4xyz";  // 20 characters: 8 + 8 + 4
  EXPECT_FALSE(dispatcher.Dispatch(TextReport(STATUS_TEXT_FIRST, Bytes(whole.substr(0, 8))), false).post);
  EXPECT_FALSE(dispatcher.Dispatch(TextReport(STATUS_TEXT_MORE, Bytes(whole.substr(8, 8))), false).post);
  // The pieces are "Marvek T", "ESSAVO A" and "4xyz"; only this one ends the text.
  const DispatchResult last =
      dispatcher.Dispatch(TextReport(STATUS_TEXT_END, Bytes(whole.substr(16))), false);
  ASSERT_TRUE(last.post);
  EXPECT_EQ(last.post->status, STATUS_TEXT_END);
  EXPECT_EQ(last.post->text, whole);
  EXPECT_TRUE(last.disarm);
}

TEST(DeviceText, HandingOnDoesNotClearSoAStrayEndContinuesTheLastText) {
  InputDispatcher dispatcher;
  dispatcher.Dispatch(TextReport(STATUS_TEXT_ONLY, Bytes("Hello")), false);
  const DispatchResult next = dispatcher.Dispatch(TextReport(STATUS_TEXT_END, {0x41, 0x42}), false);
  EXPECT_EQ(next.post->text, "HelloAB");
}

TEST(DeviceText, ZeroBytesVanishAndSignedLengthsCarryNothing) {
  struct Case {
    std::vector<std::uint8_t> fragment;
    int length;
    std::string expected;
  };
  // In the first case the length 3 counts the zero byte, which is then dropped. As signed bytes
  // 0x80 and 0xFF are -128 and -1, so they take nothing, like 0.
  const Case cases[] = {
      {{0x41, 0x00, 0x42}, 3, "AB"},
      {{0x41, 0x42}, 0, ""},
      {{0x41, 0x42}, 0x80, ""},
      {{0x41, 0x42}, 0xFF, ""},
      // A length past the received report counts only the bytes that are there.
      {{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}, 127, "ABCDEFGH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fragment.size() << " bytes, length " << c.length);
    // A new dispatcher for each case, so that no text left by one reaches the next.
    InputDispatcher dispatcher;
    const DispatchResult result =
        dispatcher.Dispatch(TextReport(STATUS_TEXT_ONLY, c.fragment, c.length), false);
    // Even an empty text is posted.
    ASSERT_TRUE(result.post);
    EXPECT_EQ(result.post->text, c.expected);
  }
}

TEST(DeviceText, CompleteTextDuringTransferKeepsTheReaderArmedAndAckDisarms) {
  InputDispatcher dispatcher;
  const DispatchResult text = dispatcher.Dispatch(TextReport(STATUS_TEXT_ONLY, Bytes("Busy")), true);
  // The transfer still waits for its ACK, so the reader must go on.
  EXPECT_FALSE(text.disarm);
  std::vector<std::uint8_t> ack(INPUT_REPORT_RESERVED, 0);
  ack[STATUS_OFFSET] = STATUS_ACK;
  const DispatchResult answer = dispatcher.Dispatch(ack, true);
  ASSERT_TRUE(answer.post);
  EXPECT_EQ(answer.post->status, STATUS_ACK);
  EXPECT_FALSE(answer.post->text);
  EXPECT_TRUE(answer.disarm);
}

TEST(DeviceText, EndlessFragmentsStayBounded) {
  InputDispatcher dispatcher;
  dispatcher.Dispatch(TextReport(STATUS_TEXT_FIRST, Bytes("ABCDEFGH")), false);
  for (int i = 0; i < 10000; ++i) {
    dispatcher.Dispatch(TextReport(STATUS_TEXT_MORE, Bytes("ABCDEFGH")), false);
  }
  // 10001 fragments of 8 bytes offer 80008 characters; the text fills up to the limit and stops
  // there.
  EXPECT_EQ(dispatcher.PartialText().size(), DEVICE_TEXT_MAX);
}

TEST(DeviceText, OnlyTheThreeModelsIdentify) {
  EXPECT_TRUE(IsIdentificationText("Marvek TESSAVO A4"));
  EXPECT_TRUE(IsIdentificationText("Marvek TESSAVO C4"));
  EXPECT_FALSE(IsIdentificationText("Marvek TESSAVO D4"));
  // The match is exact: letter case counts, and so does a trailing space.
  EXPECT_FALSE(IsIdentificationText("marvek TESSAVO A4"));
  EXPECT_FALSE(IsIdentificationText("Marvek TESSAVO A4 "));
}

}  // namespace
}  // namespace tessavo
