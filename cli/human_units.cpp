// SPDX-License-Identifier: MIT
#include "cli/human_units.h"

#include <cmath>
#include <cstdio>

namespace tessavo::cli {

// Formats byte counts and durations as short text, in decimal units: 1,500,000 bytes become 1500
// kB, then "1.50 MB".
std::string FormatBytes(std::uint64_t bytes) {
  static constexpr const char* UNITS[] = {"kB", "MB", "GB", "TB"};
  if (bytes < 1000) {
    return std::to_string(bytes) + " B";
  }
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // The second condition stops at the last unit, so larger counts stay in TB with more digits.
  while (value >= 999.95 && unit + 1 < std::size(UNITS)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  (void)std::snprintf(text, sizeof text, value < 9.995 ? "%.2f %s" : (value < 99.95 ? "%.1f %s" : "%.0f %s"),
                      value, UNITS[unit]);
  return text;
}

std::string FormatDuration(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, becomes 0 as well as negative
  // values.
  if (!(seconds >= 0.0)) {
    seconds = 0.0;
  }
  char text[32];
  if (seconds < 0.9995) {
    (void)std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000.0);
    return text;
  }
  // From 59.95 on, one decimal would round to "60.0 s"; llround gives 60 instead, shown as "1:00".
  if (seconds < 59.95) {
    (void)std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
  // 3725 seconds split into 1, 2 and 5, shown as "1:02:05".
  const std::uint64_t hours = whole / 3600;
  const std::uint64_t minutes = (whole / 60) % 60;
  const std::uint64_t secs = whole % 60;
  if (hours == 0) {
    (void)std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(minutes),
                        static_cast<unsigned long long>(secs));
  } else {
    (void)std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                        static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(secs));
  }
  return text;
}

}  // namespace tessavo::cli
