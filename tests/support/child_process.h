// SPDX-License-Identifier: MIT
#pragma once

// A program run by a test or a benchmark: started with posix_spawn (safe in a process with threads),
// its stdout (and, when asked, its stderr) collected on a thread of its own as it comes, each stdout
// line with the moment it was read, so that a caller can wait for a line; its end waited for with a
// bound, with what the system counted for it. A program still running when the object goes is killed,
// with the processes it started when it leads a group of its own, so that none is left behind.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_end.h"

namespace tessavo::test_support {

enum class StdinFrom : std::uint8_t {
  Nothing,  // /dev/null
  Pipe,     // open until CloseStdin: a program that ends at the end of its input runs until then
};

enum class StderrTo : std::uint8_t {
  Collect,  // kept, for Stderr() and WaitForErrorLine
  Nothing,  // /dev/null
  File,     // ChildOptions::stderrFile
  Inherit,  // this process's own
};

enum class ProcessGroup : std::uint8_t {
  Inherit,
  // A group of its own, as a command a shell starts leads: a Ctrl-C at the terminal reaches that
  // group (SignalGroup), the processes it started among them.
  Own,
};

struct ChildOptions {
  std::filesystem::path workingFolder;  // empty: this process's
  StdinFrom stdinFrom = StdinFrom::Nothing;
  StderrTo stderrTo = StderrTo::Collect;
  std::filesystem::path stderrFile;  // with StderrTo::File: created or truncated
  ProcessGroup group = ProcessGroup::Inherit;
};

// What the system counted for a program that has ended.
struct ChildUsage {
  std::chrono::duration<double> cpu{};  // user and system
  long peakKilobytes = 0;               // the largest resident set
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;
  using LineMatch = std::function<bool(const std::string&)>;

  // `argv[0]` is the program's path. Throws std::runtime_error when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv, ChildOptions options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return m_pid; }

  // True once a whole stdout line (one with its LF: a line still being written is not there yet)
  // satisfies `matches`, or equals `line`; false when `timeout` passed or the program ended first.
  bool WaitForLine(const LineMatch& matches, std::chrono::milliseconds timeout);
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);
  // The same for a whole stderr line (StderrTo::Collect).
  bool WaitForErrorLine(const std::string& line, std::chrono::milliseconds timeout);

  // How it ended, once it has and its output is read to the end; nothing while it still runs
  // after `timeout`.
  std::optional<ProcessEnd> Wait(std::chrono::milliseconds timeout);
  void Signal(int signal);
  // To its whole group (ProcessGroup::Own), as the terminal sends a Ctrl-C.
  void SignalGroup(int signal);
  // SIGTERM, and SIGKILL when that is not enough within `grace`; nothing when even that did not
  // end it within a generous bound.
  std::optional<ProcessEnd> Stop(std::chrono::milliseconds grace);
  // The end of its input (StdinFrom::Pipe).
  void CloseStdin();

  std::string Stdout() const;
  std::string Stderr() const;
  // Every stdout line so far, split at LF (the last one also while it is unfinished).
  std::vector<std::string> StdoutLines() const;
  // When each whole stdout line was read here: no earlier than the program wrote it.
  std::vector<Clock::time_point> StdoutLineTimes() const;
  Clock::time_point Started() const { return m_started; }
  // When it was seen to end, and what it used (once Wait gave its end).
  Clock::time_point Ended() const;
  ChildUsage Usage() const;

 private:
  struct Collected {
    std::string out;
    std::string err;
    std::vector<Clock::time_point> lineTimes;  // one a whole line of `out`
    std::optional<ProcessEnd> end;             // set once reaped: from then on the id is not ours
    Clock::time_point endedAt;
    ChildUsage usage;
  };

  void Collect(int outFd, int errFd);
  bool WaitForWholeLine(std::string Collected::*text, const LineMatch& matches,
                        std::chrono::milliseconds timeout);
  void SignalUnlessReaped(pid_t target, int signal);

  pid_t m_pid = -1;
  ProcessGroup m_group = ProcessGroup::Inherit;
  int m_stdin = -1;  // only ever used by the caller's thread
  Clock::time_point m_started;
  std::thread m_collector;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  Collected m_collected;  // guarded by m_mutex
};

// Every line of `text`, split at LF; a last line without its LF counts too.
std::vector<std::string> SplitLines(const std::string& text);

// Both outputs of a run, for a failing check to show.
std::string Output(const ChildProcess& child);

}  // namespace tessavo::test_support
