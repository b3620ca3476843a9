// SPDX-License-Identifier: MIT
#include "device/diagnostic_log.h"

#include <gtest/gtest.h>

#include <string>

namespace tessavo {
namespace {

// Appends far more lines than a DiagnosticLog keeps: the listener must hear of each one, with an
// index that already finds it in Lines(), while at most MAX_KEPT_LINES stay. If n lines remain,
// the oldest must be number total - n.
TEST(DiagnosticLog, KeepsOnlyTheMostRecentLinesButShowsEveryOne) {
  DiagnosticLog log;
  std::size_t shown = 0;
  std::string lastShown;
  log.SetListener([&](const std::string& line, std::size_t index) {
    ++shown;
    lastShown = line;
    EXPECT_EQ(log.Lines()[index], line);
  });
  // At least twice the limit plus 7 lines have to be dropped on the way.
  const std::size_t total = DiagnosticLog::MAX_KEPT_LINES * 3 + 7;
  for (std::size_t i = 0; i < total; ++i) {
    log.Append("WriteFile: line " + std::to_string(i));
  }
  EXPECT_EQ(shown, total);
  EXPECT_EQ(lastShown, "WriteFile: line " + std::to_string(total - 1));
  ASSERT_LE(log.Lines().size(), DiagnosticLog::MAX_KEPT_LINES);
  EXPECT_EQ(log.Lines().back(), lastShown);
  // What is kept is the latest lines, in logging order.
  const std::size_t first = total - log.Lines().size();
  for (std::size_t i = 0; i < log.Lines().size(); ++i) {
    ASSERT_EQ(log.Lines()[i], "WriteFile: line " + std::to_string(first + i));
  }
}

}  // namespace
}  // namespace tessavo
