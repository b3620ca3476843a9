// SPDX-License-Identifier: MIT
#pragma once

// The benchmarks' processes: the instant console (tessavo_instant_console) started on a bus folder,
// and a child program whose stdout is read line by line as it comes, each line with the moment it
// was read.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessavo::bench {

// A program running with its stdout on a pipe (and its stderr on /dev/null, so that no progress bar
// is drawn). The destructor waits for it.
class Child {
 public:
  explicit Child(std::vector<std::string> arguments, bool stdinPipe = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next whole line of its stdout (without the LF); nothing at its end.
  std::optional<std::string> ReadLine();
  // Closes its stdin (the instant console ends on that) and waits; returns its exit code.
  int Wait();

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  std::string m_pending;
  std::optional<int> m_exitCode;
};

// The instant console on DIR/console.sock, listening when the constructor returns.
class InstantConsole {
 public:
  explicit InstantConsole(const std::filesystem::path& busDirectory);
  std::filesystem::path SocketPath() const { return m_socketPath; }

 private:
  std::filesystem::path m_socketPath;
  Child m_child;
};

enum class HostConnections : std::uint8_t {
  One,           // the least any host can do
  TwoOneUnread,  // besides, a connection nobody reads, as the updater's write handle is
};

// Connects a blocking stream socket to a bus device, reads its description, and then sends
// `roundTrips` full output report frames, each waited for with its ACK frame. A device answers on
// every open connection, so with a second connection it sends each answer twice, as it does to the
// updater. Returns round trips per second.
double BarePingPong(const std::filesystem::path& socketPath, int roundTrips,
                    HostConnections connections = HostConnections::One);

}  // namespace tessavo::bench
