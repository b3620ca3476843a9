// SPDX-License-Identifier: MIT
#pragma once

// A program run by a test: started with posix_spawn (safe in a process with threads), its standard
// output read line by line on a thread of its own so that a test can wait for a line, its standard
// error kept in a file, its end waited for with a bound. A process still running when the object
// goes is killed.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessavo::test_faults {

class Subprocess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  Subprocess(const std::vector<std::string>& argv, const std::filesystem::path& stderrFile);
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  pid_t Pid() const { return m_pid; }

  // True once a line of standard output satisfies `matches`, false when `timeout` passed or the
  // output ended first.
  bool WaitForLine(const std::function<bool(const std::string&)>& matches, std::chrono::milliseconds timeout);
  // Every line so far (all of them once the program has ended and WaitForExit returned).
  std::vector<std::string> Lines() const;
  // When each of them was read here: no earlier than the program wrote it.
  std::vector<std::chrono::steady_clock::time_point> LineTimes() const;
  // When the program was seen to end (once WaitForExit returned its code).
  std::chrono::steady_clock::time_point EndedAt() const;

  // The exit code (128 + N for a program killed by signal N), or nothing while it still runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  void Signal(int signal);
  // SIGTERM, and SIGKILL when that is not enough within `grace`; returns the exit code.
  int Stop(std::chrono::milliseconds grace);

 private:
  void ReadOutput(int fd);
  void AwaitExit();

  pid_t m_pid = -1;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;                                // guarded by m_mutex
  std::vector<std::chrono::steady_clock::time_point> m_lineTimes;  // guarded by m_mutex
  std::chrono::steady_clock::time_point m_endedAt;                 // guarded by m_mutex
  bool m_outputEnded = false;                                      // guarded by m_mutex
  std::optional<int> m_exitCode;                                   // guarded by m_mutex
  std::thread m_outputReader;
  std::thread m_exitWaiter;
};

}  // namespace tessavo::test_faults
