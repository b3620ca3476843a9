// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace tessavo::test_support {

// The bound on a wait for something that normally comes within milliseconds (a line, a report, a
// console, a program's end): a failing check waits this long, a passing one never does. Generous for
// a loaded two-core machine running sanitizer builds, or wine.
inline constexpr std::chrono::milliseconds GENEROUS{30000};

// How long a test listens for something that must not come.
inline constexpr std::chrono::milliseconds QUIET{300};

}  // namespace tessavo::test_support
