// SPDX-License-Identifier: MIT
#include "transfer/record_time.h"

#include <chrono>

namespace tessavo {
namespace {

// The number in `count` digits at `at`, or nothing when they are not all digits.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  // Checked before the loop, so that no index below can lie past the end; a text too short for the
  // field gives nothing.
  if (at + count > text.size()) {
    return std::nullopt;
  }
  int number = 0;
  for (std::size_t index = at; index < at + count; ++index) {
    if (text[index] < '0' || text[index] > '9') {
      return std::nullopt;
    }
    number = number * 10 + (text[index] - '0');
  }
  return number;
}

// False past the end as well, so a caller may ask about a position without checking the length
// first.
bool Is(std::string_view text, std::size_t at, char expected) {
  return at < text.size() && text[at] == expected;
}

}  // namespace

// The date and time sit at fixed columns 0 to 18; from 19 on, `at` moves over the optional
// fraction and the zone, and has to end exactly at the text's end.
std::optional<RecordTime> ParseRecordTime(std::string_view text) {
  using namespace std::chrono;
  const std::optional<int> yearNumber = Digits(text, 0, 4);
  const std::optional<int> monthNumber = Digits(text, 5, 2);
  const std::optional<int> dayNumber = Digits(text, 8, 2);
  const std::optional<int> hour = Digits(text, 11, 2);
  const std::optional<int> minute = Digits(text, 14, 2);
  const std::optional<int> second = Digits(text, 17, 2);
  if (!yearNumber || !monthNumber || !dayNumber || !hour || !minute || !second || !Is(text, 4, '-') ||
      !Is(text, 7, '-') || !Is(text, 10, 'T') || !Is(text, 13, ':') || !Is(text, 16, ':')) {
    return std::nullopt;
  }
  // 60 for a leap second, as a clock may show one.
  if (*hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const year_month_day date{year{*yearNumber}, month{static_cast<unsigned>(*monthNumber)},
                            day{static_cast<unsigned>(*dayNumber)}};
  // Refuses days the calendar lacks, such as February 30, and a month or day of 00, which two
  // digits alone let through.
  if (!date.ok()) {
    return std::nullopt;
  }
  std::size_t at = 19;
  std::uint32_t nanoseconds = 0;
  if (Is(text, at, '.')) {
    ++at;
    // The first fraction digit counts 100'000'000 ns and each later one a tenth of that: ".042"
    // gives 4 * 10'000'000 + 2 * 1'000'000 = 42'000'000.
    std::uint32_t scale = 100'000'000;
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (at - first == 9) {
        return std::nullopt;
      }
      nanoseconds += static_cast<std::uint32_t>(text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) {
      return std::nullopt;
    }
  }
  std::int64_t offsetSeconds = 0;
  if (Is(text, at, 'Z')) {
    ++at;
  } else if (Is(text, at, '+') || Is(text, at, '-')) {
    const std::optional<int> offsetHours = Digits(text, at + 1, 2);
    const std::optional<int> offsetMinutes = Digits(text, at + 4, 2);
    if (!offsetHours || !offsetMinutes || !Is(text, at + 3, ':') || *offsetHours > 23 ||
        *offsetMinutes > 59) {
      return std::nullopt;
    }
    // `at` must still be on the sign here. "+01:30" gives 5400, "-01:30" gives -5400.
    offsetSeconds = (text[at] == '+' ? 1 : -1) * (*offsetHours * 3600 + *offsetMinutes * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) {
    return std::nullopt;
  }
  const std::int64_t days = sys_days{date}.time_since_epoch().count();
  // Local time is UTC plus the offset, so the offset is subtracted: 01:00:00+02:00 becomes
  // 23:00:00 UTC of the day before. `days` makes the sum 64-bit.
  return RecordTime{days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds, nanoseconds};
}

}  // namespace tessavo
