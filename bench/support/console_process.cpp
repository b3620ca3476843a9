// SPDX-License-Identifier: MIT
#include "bench/support/console_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "device/bus/bus_frame.h"
#include "tests/support/wait_bound.h"
#include "transfer/wire_format.h"

namespace tessavo::bench {
namespace {

// Has to equal the console's own output length: it skips an output frame whose body has another
// size, and the wait for the ACK would then never end.
constexpr std::size_t OUTPUT_LENGTH = 2244;
constexpr std::size_t INPUT_FRAME_LENGTH = bus::FRAME_HEADER_LENGTH + 11;

void SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The socket may take only part of the frame, so the loop goes on from `sent`. MSG_NOSIGNAL
    // turns a vanished console into an error return here instead of a SIGPIPE that ends the
    // benchmark.
    const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) {
      throw std::runtime_error("bare ping-pong: send failed");
    }
    sent += static_cast<std::size_t>(count);
  }
}

void ReceiveExactly(int fd, std::uint8_t* into, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t count = recv(fd, into + got, length - got, 0);
    // Zero means the console closed the connection; taken as progress, it would keep this loop
    // spinning.
    if (count <= 0) {
      throw std::runtime_error("bare ping-pong: receive failed");
    }
    got += static_cast<std::size_t>(count);
  }
}

}  // namespace

InstantConsole::InstantConsole(const std::filesystem::path& busDirectory)
    : m_socketPath(busDirectory / "console.sock"),
      m_child({TESSAVO_INSTANT_CONSOLE_PATH, busDirectory.string()},
              {.stdinFrom = test_support::StdinFrom::Pipe, .stderrTo = test_support::StderrTo::Nothing}) {
  // The console prints this line only after listen() has succeeded, so a client may connect as
  // soon as the constructor returns.
  if (!m_child.WaitForLine("ready", test_support::GENEROUS)) {
    throw std::runtime_error("the instant console did not start");
  }
}

InstantConsole::~InstantConsole() {
  // Comes before the wait, since the end of its stdin is what makes the console leave its poll
  // loop.
  m_child.CloseStdin();
  m_child.Wait(test_support::GENEROUS);
}

namespace {

int ConnectedSocket(const std::filesystem::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("bare ping-pong: cannot connect");
  }
  return fd;
}

}  // namespace

double BarePingPong(const std::filesystem::path& socketPath, int roundTrips, HostConnections connections) {
  // Connected first, as the updater's write handle is: the console answers on it first.
  const int unread = connections == HostConnections::TwoOneUnread ? ConnectedSocket(socketPath) : -1;
  const int fd = ConnectedSocket(socketPath);
  std::uint8_t header[bus::FRAME_HEADER_LENGTH];
  std::vector<std::uint8_t> body(bus::MAX_BODY_LENGTH);
  // The description is sent on connecting and must be drained first, or its bytes would be counted
  // as the first answer. Bytes 2 and 3 of the header hold the body length.
  ReceiveExactly(fd, header, sizeof header);
  ReceiveExactly(fd, body.data(), LoadU16Le(&header[2]));

  // A full data report, as most of a transfer's reports are.
  std::vector<std::uint8_t> report(OUTPUT_LENGTH, 'S');
  report[REPORT_ID_OFFSET] = 0;
  // The length counts only what follows PAYLOAD_OFFSET. WAKE_LENGTH here would make a fresh
  // console answer with its model text instead of one ACK.
  StoreU16Le(&report[LENGTH_OFFSET], static_cast<std::uint16_t>(OUTPUT_LENGTH - PAYLOAD_OFFSET));
  const std::vector<std::uint8_t> frame = bus::EncodeFrame(bus::FrameKind::OutputReport, report);
  std::uint8_t answer[INPUT_FRAME_LENGTH];
  // Connecting, the description and the encoding of the frame stay outside the measured time.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < roundTrips; ++i) {
    SendAll(fd, frame);
    ReceiveExactly(fd, answer, sizeof answer);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  close(fd);
  if (unread >= 0) {
    close(unread);
  }
  // For example, 10,000 round trips in 0.5 s give 20,000 per second.
  return roundTrips / elapsed.count();
}

}  // namespace tessavo::bench
