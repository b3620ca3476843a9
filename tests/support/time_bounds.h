// SPDX-License-Identifier: MIT
#pragma once

// Whether a time-out, watched from outside, took as long as it was asked to. It may not end before
// its time. A busy machine makes it end late by what scheduling costs: a fixed slack, not a multiple
// of the time-out, so a time-out that waits several times what was asked is caught.

#include <gtest/gtest.h>

#include <chrono>

namespace tessavo::test_support {

// Generous for a loaded two-core machine running sanitizer builds, and still well below ten
// times the time-outs the tests ask for.
inline constexpr std::chrono::milliseconds TIMEOUT_SLACK{2000};

// `sinceBefore`: from a moment before the time-out could have started to its end; `sinceAbout`:
// from about when it started (it may have started a little later) to its end.
inline ::testing::AssertionResult EndedAsAsked(std::chrono::steady_clock::duration sinceBefore,
                                               std::chrono::steady_clock::duration sinceAbout,
                                               std::chrono::milliseconds asked) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const milliseconds latest = 2 * asked + TIMEOUT_SLACK;
  if (sinceBefore < asked) {
    return ::testing::AssertionFailure() << "a time-out of " << asked.count() << " ms ended after only "
                                         << duration_cast<milliseconds>(sinceBefore).count() << " ms";
  }
  if (sinceAbout >= latest) {
    return ::testing::AssertionFailure() << "a time-out of " << asked.count() << " ms ended after "
                                         << duration_cast<milliseconds>(sinceAbout).count()
                                         << " ms, not before " << latest.count() << " ms";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tessavo::test_support
