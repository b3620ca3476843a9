// SPDX-License-Identifier: MIT
#pragma once

// The time of a record line, for putting lines of several machines in one order. The updater writes
// UTC to the millisecond ("2026-12-18T20:05:09.042Z"); a finer fraction or an offset from UTC, as
// another writer may give, is read too, so that the order is that of the moments, not of the texts.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessavo {

struct RecordTime {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  std::uint32_t nanoseconds = 0;

  friend auto operator<=>(const RecordTime&, const RecordTime&) = default;
};

// Nothing when `text` is not "YYYY-MM-DDTHH:MM:SS", an optional fraction of up to nine digits, and
// "Z" or an offset "+HH:MM" / "-HH:MM".
std::optional<RecordTime> ParseRecordTime(std::string_view text);

}  // namespace tessavo
