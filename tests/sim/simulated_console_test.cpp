// SPDX-License-Identifier: MIT
#include "sim/simulated_console.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/reports.h"

namespace tessavo::sim::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Tests the console's protocol logic alone, without threads, sockets or sleeping. Time is an
// argument: Receive takes a report and the moment it arrived, NextDue tells when the next answer
// is due, and TakeDue hands out what is due by a given moment. Tests therefore jump from one due
// time to the next and can check delays exactly. Splitting payloads into lines and recognising
// termination records are tested as plain functions.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

struct SplitCase {
  const char* payload;
  std::vector<std::string> lines;
};

class SplitPayloadTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPayloadTest, CutsThePayloadIntoItsLines) {
  EXPECT_THAT(SplitPayloadLines(Bytes(GetParam().payload)), ElementsAreArray(GetParam().lines));
}

// Lines have no separators, so a record's end comes from its count. In S006 the count 06 means 6
// bytes, the 12 hex digits 00004844521B, and the next record starts right behind them. S1FF would
// need 510 digits but only 4 come before the next S, so it is no record and is cut at that S.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SplitPayloadTest,
    ::testing::Values(SplitCase{"S00600004844521BS1050000AABB9AS70500000000FA",
                                {"S00600004844521B", "S1050000AABB9A", "S70500000000FA"}},
                      // The header's own 'S' characters do not cut it.
                      SplitCase{"ZTESSAVO SOFTWARE S2", {"ZTESSAVO SOFTWARE S2"}},
                      SplitCase{"ZHEADER SETS1050000AABB9A", {"ZHEADER SET", "S1050000AABB9A"}},
                      // Lower-case hex counts too.
                      SplitCase{"S1050000aabb9a", {"S1050000aabb9a"}},
                      // Not records: kept as they come, cut before each 'S'.
                      SplitCase{"S1FF0000S70500000000FA", {"S1FF0000", "S70500000000FA"}},
                      SplitCase{"XYZ", {"XYZ"}}, SplitCase{"", {}}));

TEST(TerminationRecordTest, OnlyS7S8AndS9CloseAFile) {
  EXPECT_TRUE(IsTerminationRecord("S70500000000FA"));
  EXPECT_TRUE(IsTerminationRecord("S804000000FB"));
  EXPECT_TRUE(IsTerminationRecord("S9030000FC"));
  EXPECT_FALSE(IsTerminationRecord("S5030001FB"));
  // The type is looked for at the very start of the line, not anywhere in it.
  EXPECT_FALSE(IsTerminationRecord("ZS7"));
}

// An arbitrary start; the tests use only offsets from it, so the real clock is never read.
const SimClock::time_point T0{};

// Keeps the order of the reports, which the callers compare as well as the values.
std::vector<std::uint8_t> StatusesOf(const SimulatedConsole::Due& due) {
  std::vector<std::uint8_t> statuses;
  for (const auto& report : due.reports) {
    statuses.push_back(report[STATUS_OFFSET]);
  }
  return statuses;
}

TEST(SimulatedConsoleTest, AnswersAfterTheLatencyAndInOrder) {
  SimOptions options;
  options.latency = 50ms;
  SimulatedConsole console(options);
  EXPECT_FALSE(console.NextDue());
  console.Receive(WakeUpReport(), T0);
  ASSERT_EQ(console.NextDue(), T0 + 50ms);
  // One millisecond early nothing may come out; at exactly 50 ms the whole text does.
  EXPECT_TRUE(console.TakeDue(T0 + 49ms).reports.empty());
  EXPECT_THAT(StatusesOf(console.TakeDue(T0 + 50ms)),
              ElementsAre(STATUS_TEXT_FIRST, STATUS_TEXT_MORE, STATUS_TEXT_END));
  // A report taken in before the last answer was due is answered after it, never before.
  console.Receive(WakeUpReport(), T0 + 60ms);
  console.Receive(DataReport({"ZHEADER"}), T0 + 70ms);
  // The second wake-up came at 60 ms, so it is due at 60 + 50 = 110 ms. Taking at 200 ms then
  // collects its ACK and that of the data report together.
  EXPECT_EQ(console.NextDue(), T0 + 110ms);
  EXPECT_THAT(StatusesOf(console.TakeDue(T0 + 200ms)), ElementsAre(STATUS_ACK, STATUS_ACK));
  EXPECT_FALSE(console.NextDue());
}

TEST(SimulatedConsoleTest, IgnoresDataBeforeTheWakeUp) {
  SimulatedConsole console{SimOptions{}};
  // Without a wake-up the lines are neither accepted nor answered, so the host sees silence and
  // not an error.
  const auto receipt = console.Receive(DataReport({"ZHEADER"}), T0);
  EXPECT_TRUE(receipt.acceptedLines.empty());
  EXPECT_FALSE(console.NextDue());
}

TEST(SimulatedConsoleTest, AnswersEarlyOnEveryNewConnection) {
  SimOptions options;
  EXPECT_TRUE(SimulatedConsole(options).Greeting().empty());
  options.answerEarly = true;
  // The greeting is an ACK nobody asked for: no report has been received at this point.
  const auto greeting = SimulatedConsole(options).Greeting();
  ASSERT_EQ(greeting.size(), 1u);
  EXPECT_EQ(greeting[0][STATUS_OFFSET], STATUS_ACK);
}

TEST(SimulatedConsoleTest, EndlessTextNeverEnds) {
  SimOptions options;
  options.endlessText = true;
  SimulatedConsole console(options);
  console.Receive(WakeUpReport(), T0);
  std::string text;
  SimClock::time_point now = T0;
  for (int i = 0; i < 50; ++i) {
    const auto due = console.NextDue();
    ASSERT_TRUE(due);
    // Moving the clock straight to the due time makes each turn take one batch without any real
    // waiting.
    now = *due;
    for (const auto& report : console.TakeDue(now).reports) {
      ASSERT_EQ(report[STATUS_OFFSET], i == 0 ? STATUS_TEXT_FIRST : STATUS_TEXT_MORE);
      text.append(report.begin() + TEXT_OFFSET, report.begin() + TEXT_OFFSET + report[TEXT_LENGTH_OFFSET]);
    }
  }
  // 34 characters are the 17-character model text twice, so the text starts over without a last
  // fragment in between.
  EXPECT_EQ(text.substr(0, 34), "Marvek TESSAVO A4Marvek TESSAVO A4");
  // At a pace, not in a burst.
  EXPECT_GE(now - T0, 49 * 10ms);
}

// A console that talks instead of answering data report 1: bouts at its pace, never an ACK, REPEAT
// or ERROR; chatter never completes a text, talk completes one each time.
struct TalkCase {
  const char* name;
  bool talks;
  std::vector<std::uint8_t> firstBout;
  std::vector<std::uint8_t> laterBout;
};

class TalkInsteadOfAnswer : public ::testing::TestWithParam<TalkCase> {};

TEST_P(TalkInsteadOfAnswer, NeverAnswers) {
  SimOptions options;
  (GetParam().talks ? options.talkAt : options.chatterAt) = 1;
  SimulatedConsole console(options);
  console.Receive(WakeUpReport(), T0);
  console.Receive(WakeUpReport(), T0);
  // Clears the model text and the ACK of both wake-ups, so that everything due from here on was
  // caused by data report 1.
  console.TakeDue(T0);
  console.Receive(DataReport({"ZHEADER"}), T0);
  SimClock::time_point last = T0;
  for (int bout = 0; bout < 5; ++bout) {
    const auto due = console.NextDue();
    ASSERT_TRUE(due);
    // Each bout must be strictly later than the one before; equal times would let a single TakeDue
    // return bouts without end.
    EXPECT_GT(*due, last);
    last = *due;
    EXPECT_EQ(StatusesOf(console.TakeDue(*due)), bout == 0 ? GetParam().firstBout : GetParam().laterBout);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TalkInsteadOfAnswer,
    ::testing::Values(TalkCase{"Chatter", false, {0x42, STATUS_TEXT_FIRST}, {0x42, STATUS_TEXT_MORE}},
                      TalkCase{"Talk", true, {STATUS_TEXT_ONLY}, {STATUS_TEXT_ONLY}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(SimulatedConsoleTest, FloodsAndIdentifiesLateAsTold) {
  SimOptions options;
  options.identifyDelay = 1500ms;
  options.textAt = 1;
  options.text = "Erasing";
  options.textTimes = 1000;
  SimulatedConsole console(options);
  console.Receive(WakeUpReport(), T0);
  // Only the identification is late. The second wake-up below is taken at the moment it arrives.
  EXPECT_EQ(console.NextDue(), T0 + 1500ms);
  EXPECT_EQ(console.TakeDue(T0 + 1500ms).reports.size(), 3U);  // the model text in three fragments
  console.Receive(WakeUpReport(), T0 + 2s);
  // Removes the second wake-up's ACK, leaving only the answers to the data report for the
  // comparison.
  console.TakeDue(T0 + 2s);
  console.Receive(DataReport({"ZHEADER"}), T0 + 2s);
  // All 1000 texts are due at the same moment and come ahead of the ACK, so a host has to work
  // through the flood to find its answer.
  std::vector<std::uint8_t> expected(1000, STATUS_TEXT_ONLY);
  expected.push_back(STATUS_ACK);
  EXPECT_EQ(StatusesOf(console.TakeDue(T0 + 2s)), expected);
}

class RawTextLengthTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(RawTextLengthTest, SendsTheModelTextWithTheLengthByteAsTold) {
  SimOptions options;
  // 64 bytes hold the whole 17-character text, so it goes out as a single TEXT_ONLY report and
  // just one length byte is in play.
  options.inputReportByteLength = 64;
  options.rawTextLength = GetParam();
  SimulatedConsole console(options);
  console.Receive(WakeUpReport(), T0);
  const auto due = console.TakeDue(T0);
  ASSERT_EQ(due.reports.size(), 1u);
  const auto& report = due.reports[0];
  ASSERT_EQ(report.size(), 64u);
  EXPECT_EQ(report[STATUS_OFFSET], STATUS_TEXT_ONLY);
  EXPECT_EQ(report[TEXT_LENGTH_OFFSET], GetParam());
  // The text is there whatever the length byte claims, so a host that ignores it is caught.
  EXPECT_EQ(std::string(report.begin() + TEXT_OFFSET, report.begin() + TEXT_OFFSET + 17),
            "Marvek TESSAVO A4");
  // The byte after the text is zero, so nothing but the length byte misstates where the text ends.
  EXPECT_EQ(report[TEXT_OFFSET + 17], 0);
}

// 0 and 5 claim less than the 17 characters present, while 127, 128 and 255 claim more than a
// 64-byte report can hold.
INSTANTIATE_TEST_SUITE_P(Lengths, RawTextLengthTest, ::testing::Values(0, 5, 127, 128, 255));

TEST(SimulatedConsoleTest, SilentAtZeroNeverIdentifies) {
  SimOptions options;
  // Number 0 stands for the wake-up, ahead of data report 1. Both wake-ups go unanswered here.
  options.silentAt = 0;
  SimulatedConsole console(options);
  console.Receive(WakeUpReport(), T0);
  console.Receive(WakeUpReport(), T0);
  EXPECT_FALSE(console.NextDue());
}

TEST(SimulatedConsoleTest, UnplugAtZeroLeavesWhenWoken) {
  SimOptions options;
  options.unplugAt = 0;
  SimulatedConsole console(options);
  console.Receive(WakeUpReport(), T0);
  // Leaving is already true once the report is received, before TakeDue passes on goAway. No model
  // text is sent on the way out.
  EXPECT_TRUE(console.Leaving());
  const auto due = console.TakeDue(T0);
  EXPECT_TRUE(due.goAway);
  EXPECT_TRUE(due.reports.empty());
}

TEST(SimulatedConsoleTest, RefusesReportsTooShortForAStatusAndText) {
  SimOptions options;
  options.inputReportByteLength = 3;
  EXPECT_THROW(SimulatedConsole{options}, std::invalid_argument);
  // The input length is put back to a valid value first, so the second throw can only come from
  // the output length.
  options.inputReportByteLength = 11;
  options.outputReportByteLength = 2;
  EXPECT_THROW(SimulatedConsole{options}, std::invalid_argument);
}

}  // namespace
}  // namespace tessavo::sim::test
