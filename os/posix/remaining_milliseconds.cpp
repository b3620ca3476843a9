// SPDX-License-Identifier: MIT
#include "os/posix/remaining_milliseconds.h"

#include <algorithm>
#include <climits>

namespace tessavo {

// Turns a deadline into a poll time-out: 1.2 ms left gives 2, a deadline 5 ms past gives 0 rather
// than a negative, endless wait.
int RemainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

}  // namespace tessavo
