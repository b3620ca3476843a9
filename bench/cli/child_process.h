// SPDX-License-Identifier: MIT
#pragma once

// A program run to its end with what the system counted for it: wall time, CPU time and peak
// memory (wait4's rusage), and its stdout line by line as it comes.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tessavo::bench {

struct ChildFigures {
  int exitCode = -1;
  std::chrono::duration<double> wall{};
  std::chrono::duration<double> cpu{};  // user + system
  long peakKilobytes = 0;               // ru_maxrss
};

// `onLine` gets each stdout line (without its LF) the moment it is read.
ChildFigures RunChild(std::vector<std::string> arguments,
                      const std::function<void(const std::string&)>& onLine = nullptr);

}  // namespace tessavo::bench
