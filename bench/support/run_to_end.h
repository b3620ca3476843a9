// SPDX-License-Identifier: MIT
#pragma once

// A program run to its end by a benchmark (stdout kept, stderr inherited), with what the system
// counted for it.

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace tessavo::bench {

struct RunFigures {
  int exitCode = -1;  // -1: killed by a signal, or still running after the bound
  std::chrono::duration<double> wall{};
  test_support::ChildUsage usage;
};

RunFigures RunToEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds bound);

}  // namespace tessavo::bench
