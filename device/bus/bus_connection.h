// SPDX-License-Identifier: MIT
#pragma once

// The host's end of one connection to a device on the virtual HID bus: the socket, the device's
// description from its first frame, and the frames that arrived but were not yet taken. Each call
// records its outcome as the calling thread's last backend error.
//
// A read waits in the receive itself, with the socket's receive time-out as its bound, rather than in
// a poll on the socket and a wake-up descriptor: every answer then costs the reader one call and one
// wake-up. Cancel ends a waiting receive by shutting the socket's reading side down, which wakes it
// at once. After that no read waits again (a report already received may still be returned, as on
// Windows); the connection is only ever cancelled to be closed.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/bus/bus_frame.h"
#include "device/hid_backend.h"

namespace tessavo::bus {

// A device that accepts the connection but never describes itself must not hang the search: the
// UI thread opens on its 100 ms tick, so the wait is well under one. A device that was merely slow
// is tried again on the next tick.
inline constexpr std::chrono::milliseconds DESCRIPTION_TIMEOUT{50};
// A device that stops taking output reports fails the write instead of blocking the UI thread.
inline constexpr std::chrono::milliseconds WRITE_TIMEOUT{5000};

class HostConnection {
 public:
  // Connects to DIR/NAME.sock and waits for the description; nothing when either fails.
  static std::unique_ptr<HostConnection> Open(const std::string& socketPath);
  ~HostConnection();
  HostConnection(const HostConnection&) = delete;
  HostConnection& operator=(const HostConnection&) = delete;

  const Description& Info() const { return m_description; }

  // One 'I' frame of exactly the announced input length, report ID first.
  ReadOutcome ReadInput(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                        std::size_t& received);
  // One 'O' frame; `report` must be exactly the announced output length.
  bool WriteOutput(std::span<const std::uint8_t> report);
  // From any thread: the read waiting now, and every later one that would have to wait, returns
  // Cancelled.
  void Cancel();

 private:
  enum class Wait : std::uint8_t { Frame, TimedOut, Gone, Cancelled };
  using Deadline = std::chrono::steady_clock::time_point;

  explicit HostConnection(int fd);
  // `frame` points into m_frames: valid until the next call.
  Wait NextFrame(FrameReader::FrameView& frame, std::chrono::milliseconds timeout);
  // Sets the socket's receive time-out, unless it is that already (reads after a write ask for the
  // same time again and again, so this costs no call on the way of an answer).
  bool SetReceiveTimeout(std::chrono::milliseconds timeout);
  // The header, then the body, bounded by WRITE_TIMEOUT once the socket is full.
  bool SendAll(std::span<const std::uint8_t> header, std::span<const std::uint8_t> body);
  // A protocol error or a hang-up: the connection is shut down and every later call fails.
  void Break(int code);

  int m_fd = -1;
  std::atomic<bool> m_cancelled{false};
  std::chrono::milliseconds m_receiveTimeout{0};  // 0: the system's default, waiting without end
  Description m_description;
  FrameReader m_frames;
  std::vector<std::uint8_t> m_chunk;
  bool m_broken = false;
};

}  // namespace tessavo::bus
