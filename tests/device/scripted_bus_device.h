// SPDX-License-Identifier: MIT
#pragma once

// A device on the virtual bus that does exactly what a test tells it: it describes itself (or sends
// whatever bytes the test chose instead), answers each output report with the frames queued for it,
// sends frames when told, and can be unplugged at any moment. Unlike the simulated console it has no
// behaviour of its own, so a test controls every byte and every moment, bad frames included.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/bus/bus_frame.h"

namespace tessavo::testing {

using Frame = std::vector<std::uint8_t>;
using Frames = std::vector<Frame>;

// An 'I' frame of `reportLength` bytes: report ID 0, status, text length (the text's own unless
// given), the text bytes that fit.
Frame InputFrame(std::uint8_t status, std::string_view text = {}, std::size_t reportLength = 11,
                 std::optional<std::uint8_t> lengthByte = std::nullopt);
// A text as FIRST, MORE..., END (or ONLY when it fits one report), `fragment` bytes per report.
Frames TextFrames(std::string_view text, std::size_t fragment = 8, std::size_t reportLength = 11);
// Any header at all, for frames a sane device never sends.
Frame RawFrame(std::uint8_t kind, std::uint8_t second, const std::vector<std::uint8_t>& body);

class ScriptedBusDevice {
 public:
  struct Options {
    std::string name = "console";
    bus::Description description{.vendorId = 0x4242,
                                 .productId = 0xC003,
                                 .inputReportByteLength = 11,
                                 .outputReportByteLength = 2244,
                                 .productName = "scripted console"};
    // Sent instead of the description on every new connection (nothing at all when empty).
    std::optional<Frame> greeting;
  };

  ScriptedBusDevice(const std::filesystem::path& busDirectory, Options options);
  ~ScriptedBusDevice();  // Unplug()
  ScriptedBusDevice(const ScriptedBusDevice&) = delete;
  ScriptedBusDevice& operator=(const ScriptedBusDevice&) = delete;

  // The next output reports are answered in turn with these frames, sent on every open connection
  // (an empty entry: silence).
  void AnswerOutputs(std::vector<Frames> answers);
  // Sends on every open connection now (returns once they are queued on the device's thread).
  void Send(Frames frames);
  // Removes the socket and closes every connection, as a console that is switched off.
  void Unplug();

  std::vector<Frame> OutputReports() const;
  std::size_t OpenConnections() const;
  std::size_t ConnectionsAccepted() const;
  bool WaitForOutputs(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Connection {
    int fd = -1;
    bus::FrameReader frames;
    std::deque<Frame> outgoing;  // queued while the host's socket is full
    std::size_t sentOfFront = 0;
  };

  void Serve();
  void Accept();
  // False when the connection ended (closed by the host, or it broke the protocol).
  bool Receive(Connection& connection);
  void Broadcast(const Frames& frames);
  static bool Flush(Connection& connection);
  void RunCommands();
  void CloseAll();
  void Wake();

  std::filesystem::path m_socketPath;
  Options m_options;
  int m_listenFd = -1;
  int m_wakeFd = -1;
  std::thread m_thread;
  std::vector<Connection> m_connections;  // device thread only

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::deque<Frames> m_answers;        // guarded by m_mutex
  std::vector<Frames> m_toSend;        // guarded by m_mutex
  std::uint64_t m_sendsRequested = 0;  // guarded by m_mutex
  std::uint64_t m_sendsDone = 0;       // guarded by m_mutex
  bool m_unplugRequested = false;      // guarded by m_mutex
  bool m_unplugged = false;            // guarded by m_mutex
  std::vector<Frame> m_outputs;        // guarded by m_mutex
  std::size_t m_open = 0;              // guarded by m_mutex
  std::size_t m_accepted = 0;          // guarded by m_mutex
};

}  // namespace tessavo::testing
