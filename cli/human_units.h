// SPDX-License-Identifier: MIT
#pragma once

// Byte counts, rates and durations as people read them in a terminal line.

#include <cstdint>
#include <string>

namespace tessavo::cli {

// Decimal units: "812 B", "44.1 kB", "4.19 MB", "1.07 GB".
std::string FormatBytes(std::uint64_t bytes);
// "250 ms" below a second, "3.4 s" below a minute, "2:05" (minutes:seconds) and "1:02:05" above.
std::string FormatDuration(double seconds);

}  // namespace tessavo::cli
