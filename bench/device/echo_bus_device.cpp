// SPDX-License-Identifier: MIT
#include "bench/device/echo_bus_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/bus/bus_frame.h"
#include "transfer/wire_format.h"

namespace tessavo::bench {
namespace {

// Plays a console on a Unix socket that acknowledges each output report at once. The constructor
// binds the socket and starts a thread running Serve, which greets each new client with the device
// description and then polls for frames. Output reports from all clients are counted per round,
// and that many identical ACK frames go to every open connection. The destructor wakes the loop
// through an eventfd and joins the thread before it releases the descriptors.
struct Connection {
  int fd = -1;
  // Kept per connection because a stream read can end in the middle of a frame; the rest arrives
  // with a later read.
  bus::FrameReader frames;
};

}  // namespace

EchoBusDevice::EchoBusDevice(const std::filesystem::path& busDirectory, std::uint16_t inputLength,
                             std::uint16_t outputLength)
    : m_socketPath(busDirectory / "echo.sock"), m_inputLength(inputLength), m_outputLength(outputLength) {
  m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof address.sun_path - 1);
  if (bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listenFd, 16) != 0) {
    std::perror("echo device");
    std::exit(1);
  }
  m_stopFd = eventfd(0, EFD_CLOEXEC);
  // Started last, since Serve uses both descriptors and the report lengths from its first round.
  m_thread = std::thread([this] { Serve(); });
}

EchoBusDevice::~EchoBusDevice() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(m_stopFd, &one, sizeof one);
  // Serve polls both descriptors until it returns, so they may be closed only after the join.
  m_thread.join();
  close(m_stopFd);
  close(m_listenFd);
  // Closing a bound Unix socket leaves its file behind.
  std::filesystem::remove(m_socketPath);
}

void EchoBusDevice::Serve() {
  const std::vector<std::uint8_t> description =
      bus::EncodeDescription({.vendorId = DEVICE_VENDOR_ID,
                              .productId = DEVICE_PRODUCT_ID,
                              .inputReportByteLength = m_inputLength,
                              .outputReportByteLength = m_outputLength,
                              .productName = "echo"});
  std::vector<std::uint8_t> ack(m_inputLength, 0);
  ack[STATUS_OFFSET] = STATUS_ACK;
  const std::vector<std::uint8_t> ackFrame = bus::EncodeFrame(bus::FrameKind::InputReport, ack);
  std::vector<Connection> connections;
  std::vector<std::uint8_t> chunk(std::size_t{64} * 1024);
  for (;;) {
    // Rebuilt each round: slot 0 is the stop event, slot 1 the listener, and connection i sits at
    // i + 2.
    std::vector<pollfd> fds = {{.fd = m_stopFd, .events = POLLIN, .revents = 0},
                               {.fd = m_listenFd, .events = POLLIN, .revents = 0}};
    for (const Connection& connection : connections) {
      fds.push_back({.fd = connection.fd, .events = POLLIN, .revents = 0});
    }
    if (poll(fds.data(), fds.size(), -1) <= 0) {
      continue;
    }
    if (fds[0].revents != 0) {
      break;
    }
    if (fds[1].revents != 0) {
      const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        [[maybe_unused]] const ssize_t sent = send(fd, description.data(), description.size(), MSG_NOSIGNAL);
        connections.push_back({.fd = fd, .frames = {}});
      }
    }
    std::size_t answers = 0;
    std::vector<bool> ended(connections.size(), false);
    // A client accepted this round has no poll slot yet. With one older connection fds holds 3
    // entries, so the newcomer at index 1 fails 3 < 3 and waits for the next round.
    for (std::size_t i = 0; i < connections.size() && i + 2 < fds.size(); ++i) {
      if (fds[i + 2].revents == 0) {
        continue;
      }
      const ssize_t count = recv(connections[i].fd, chunk.data(), chunk.size(), 0);
      if (count <= 0) {
        // Zero means the peer closed; EAGAIN and EINTR leave the connection open.
        ended[i] = count == 0 || (errno != EAGAIN && errno != EINTR);
        continue;
      }
      connections[i].frames.Feed(
          std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(count)));
      bus::FrameReader::Frame frame;
      while (connections[i].frames.Next(frame) == bus::FrameReader::Status::FrameReady) {
        answers += frame.kind == bus::FrameKind::OutputReport ? 1 : 0;
      }
    }
    // Every connection gets its copy; one that nobody reads fills up and loses the rest, as a HID
    // driver's per-handle ring does.
    for (std::size_t a = 0; a < answers; ++a) {
      for (const Connection& connection : connections) {
        [[maybe_unused]] const ssize_t sent =
            send(connection.fd, ackFrame.data(), ackFrame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
    // Runs backwards so that an erase shifts only entries already handled, keeping ended and
    // connections aligned.
    for (std::size_t i = ended.size(); i-- > 0;) {
      if (ended[i]) {
        close(connections[i].fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (const Connection& connection : connections) {
    close(connection.fd);
  }
}

}  // namespace tessavo::bench
