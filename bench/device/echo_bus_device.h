// SPDX-License-Identifier: MIT
#pragma once

// The least a console on the virtual bus can be: it describes itself and answers every output report
// at once with an ACK on every open connection, on a thread of its own. What is left of a round trip
// is then the updater's own cost and the socket's.

#include <cstdint>
#include <filesystem>
#include <thread>

namespace tessavo::bench {

class EchoBusDevice {
 public:
  EchoBusDevice(const std::filesystem::path& busDirectory, std::uint16_t inputLength,
                std::uint16_t outputLength);
  ~EchoBusDevice();
  EchoBusDevice(const EchoBusDevice&) = delete;
  EchoBusDevice& operator=(const EchoBusDevice&) = delete;

  std::filesystem::path SocketPath() const { return m_socketPath; }

 private:
  void Serve();

  std::filesystem::path m_socketPath;
  std::uint16_t m_inputLength;
  std::uint16_t m_outputLength;
  int m_listenFd = -1;
  int m_stopFd = -1;
  std::thread m_thread;
};

}  // namespace tessavo::bench
