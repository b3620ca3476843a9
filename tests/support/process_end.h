// SPDX-License-Identifier: MIT
#pragma once

// How a child process ended: with an exit code of its own, or killed by a signal. The two never
// compare equal, so a program that crashes is never taken for one that refused its input: a
// program killed by SIGABRT did not "exit with something other than 0".

#include <sys/wait.h>

#include <optional>
#include <ostream>

namespace tessavo::test_support {

class ProcessEnd {
 public:
  // An exit with `exitCode`; implicit, so that a test reads EXPECT_EQ(program.Wait(), 2).
  constexpr ProcessEnd(int exitCode) : m_exitCode(exitCode) {}  // NOLINT(google-explicit-constructor)

  static constexpr ProcessEnd KilledBy(int signal) {
    ProcessEnd end(0);
    end.m_signal = signal;
    return end;
  }
  // From the status waitpid gave back.
  static ProcessEnd FromWaitStatus(int status) {
    return WIFSIGNALED(status) ? KilledBy(WTERMSIG(status)) : ProcessEnd(WEXITSTATUS(status));
  }

  bool operator==(const ProcessEnd&) const = default;

  // The code it exited with; nothing when a signal ended it.
  std::optional<int> ExitCode() const {
    return m_signal == 0 ? std::optional<int>(m_exitCode) : std::nullopt;
  }

  friend std::ostream& operator<<(std::ostream& out, const ProcessEnd& end) {
    if (end.m_signal != 0) {
      return out << "killed by signal " << end.m_signal;
    }
    return out << "exit code " << end.m_exitCode;
  }

 private:
  int m_exitCode = 0;
  int m_signal = 0;  // 0: it exited
};

}  // namespace tessavo::test_support
