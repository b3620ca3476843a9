// SPDX-License-Identifier: MIT
#pragma once

// How long a wait in poll (or a socket's receive time-out) may still take before `deadline`.

#include <chrono>

namespace tessavo {

// Whole milliseconds until `deadline`, rounded up so that a wait never ends a little early and then
// spins; 0 once it has passed, and at most what an int holds.
int RemainingMilliseconds(std::chrono::steady_clock::time_point deadline);

}  // namespace tessavo
