// SPDX-License-Identifier: MIT
#pragma once

// The real tessavo-cli as a child process: its stdout and stderr are collected as they come (a test
// can wait for a line), it can be sent a signal, and its exit is waited for with a bound. A child
// still running when the object goes is killed, so that no test leaves one behind. It leads a
// process group of its own, as a command a shell starts does: a Ctrl-C at the terminal reaches that
// group (SignalGroup), the processes it started among them.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessavo::cli::testing {

class CliProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs in `workingFolder` when one is given.
  explicit CliProcess(std::vector<std::string> arguments, const std::string& workingFolder = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Waits until a whole stdout line equals `line` (or the time-out passes); true when it came.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);
  // The same for a whole line of stderr.
  bool WaitForErrorLine(const std::string& line, std::chrono::milliseconds timeout);
  // The exit code (128 + N after signal N), or nothing when it has not ended within `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Signal(int signal);
  // To its whole process group, as the terminal sends a Ctrl-C.
  void SignalGroup(int signal);

  std::string Stdout() const;
  std::string Stderr() const;
  std::vector<std::string> StdoutLines() const;
  Clock::time_point Started() const { return m_started; }
  // When the child was seen to end (valid after Wait returned a code).
  Clock::time_point Ended() const;

 private:
  void Collect(int outFd, int errFd);

  int m_pid = -1;
  Clock::time_point m_started;
  std::thread m_collector;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  // Guarded by m_mutex:
  std::string m_stdout;
  std::string m_stderr;
  std::optional<int> m_exitCode;
  Clock::time_point m_ended;
};

// Every stdout line of a run, split at LF.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace tessavo::cli::testing
