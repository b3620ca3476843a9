// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <thread>

#include "tests/support/wait_bound.h"

namespace tessavo::test_support {

// Waits for a condition that nothing signals (a record that grows, a file that appears, a flag of
// plain atomics), looking at it every `every`: true once it holds, false when `bound` passed first.
// It is looked at once more at the end, so that a condition that came during the last pause counts.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds bound = GENEROUS,
               std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return condition();
    }
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace tessavo::test_support
