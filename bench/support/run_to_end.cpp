// SPDX-License-Identifier: MIT
#include "bench/support/run_to_end.h"

#include <optional>

namespace tessavo::bench {

// Starts the program, waits for at most `bound` and gathers its figures. When no end came in that
// time, the wall time is counted up to now and the exit code stays -1.
RunFigures RunToEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds bound) {
  using test_support::ChildProcess;
  ChildProcess child(arguments, {.stderrTo = test_support::StderrTo::Inherit});
  const std::optional<test_support::ProcessEnd> end = child.Wait(bound);
  RunFigures figures;
  figures.wall = (end ? child.Ended() : ChildProcess::Clock::now()) - child.Started();
  figures.exitCode = end ? end->ExitCode().value_or(-1) : -1;
  figures.usage = child.Usage();
  return figures;
}

}  // namespace tessavo::bench
