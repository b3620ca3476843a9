// SPDX-License-Identifier: MIT
#pragma once

// The benchmarks' console process: the instant console (tessavo_instant_console) started on a bus
// folder, and the bare host every transfer figure is divided by.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "tests/support/child_process.h"

namespace tessavo::bench {

// The instant console on DIR/console.sock, listening when the constructor returns; it ends when its
// input does, which the destructor closes.
class InstantConsole {
 public:
  explicit InstantConsole(const std::filesystem::path& busDirectory);
  ~InstantConsole();
  InstantConsole(const InstantConsole&) = delete;
  InstantConsole& operator=(const InstantConsole&) = delete;

  std::filesystem::path SocketPath() const { return m_socketPath; }

 private:
  std::filesystem::path m_socketPath;
  test_support::ChildProcess m_child;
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
