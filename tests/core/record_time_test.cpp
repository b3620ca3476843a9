// SPDX-License-Identifier: MIT
// Record times as moments: the updater's own form, finer fractions and offsets of other writers.

#include "transfer/record_time.h"

#include <gtest/gtest.h>

#include <string>

namespace tessavo {
namespace {

// Checks that ParseRecordTime turns a text into whole seconds since 1970 in UTC plus nanoseconds,
// or into no value when the text is malformed. A table of texts drives one parameterised test for
// exact results, and a second test compares parsed times with each other.
constexpr std::int64_t DAY_2026_12_18 = 1'797'552'000;  // 2026-12-18T00:00:00Z

struct TimeCase {
  const char* text;
  std::optional<RecordTime> time;
};

class RecordTimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(RecordTimeText, IsTheMomentItNames) {
  EXPECT_EQ(ParseRecordTime(GetParam().text), GetParam().time) << GetParam().text;
}

// 72309 is 20:05:09 as seconds of the day: 20 * 3600 + 5 * 60 + 9. An offset is subtracted to
// reach UTC, so 21:05:09+01:00 and 19:35:09-00:30 are both that moment. A fraction counts from its
// left, so .042 is 42,000,000 ns; nine digits are accepted, while ten or none after the point are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordTimeText,
    ::testing::Values(
        TimeCase{"2026-12-18T20:05:09.042Z", RecordTime{DAY_2026_12_18 + 72309, 42'000'000}},
        TimeCase{"2026-12-18T20:05:09Z", RecordTime{DAY_2026_12_18 + 72309, 0}},
        TimeCase{"2026-12-18T20:05:09.042123456Z", RecordTime{DAY_2026_12_18 + 72309, 42'123'456}},
        TimeCase{"2026-12-18T21:05:09.042+01:00", RecordTime{DAY_2026_12_18 + 72309, 42'000'000}},
        TimeCase{"2026-12-18T19:35:09.042-00:30", RecordTime{DAY_2026_12_18 + 72309, 42'000'000}},
        TimeCase{"1970-01-01T00:00:00.000Z", RecordTime{0, 0}},
        TimeCase{"2024-02-29T23:59:59.999Z", RecordTime{1'709'251'199, 999'000'000}},
        TimeCase{"2023-02-29T00:00:00.000Z", std::nullopt}, TimeCase{"2026-13-01T00:00:00Z", std::nullopt},
        TimeCase{"2026-12-18T24:00:00Z", std::nullopt}, TimeCase{"2026-12-18 20:05:09Z", std::nullopt},
        TimeCase{"2026-12-18T20:05:09", std::nullopt}, TimeCase{"2026-12-18T20:05:09.Z", std::nullopt},
        TimeCase{"2026-12-18T20:05:09.0421234567Z", std::nullopt},
        TimeCase{"2026-12-18T20:05:09.042Zjunk", std::nullopt}, TimeCase{"2026-12-18T20:05", std::nullopt},
        TimeCase{"", std::nullopt}, TimeCase{"+026-12-18T20:05:09Z", std::nullopt}));

// A finer fraction is later than the millisecond it starts with, though its text sorts before it.
TEST(RecordTimeOrder, FollowsTheMomentsNotTheTexts) {
  EXPECT_LT(ParseRecordTime("2026-12-18T20:05:09.042Z"), ParseRecordTime("2026-12-18T20:05:09.042123Z"));
  // With its offset taken off, the left time is 19:05:09.500Z, 100 ms before the right one,
  // although its hour reads later.
  EXPECT_LT(ParseRecordTime("2026-12-18T20:05:09.500+01:00"), ParseRecordTime("2026-12-18T19:05:09.600Z"));
}

}  // namespace
}  // namespace tessavo
