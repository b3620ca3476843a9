// SPDX-License-Identifier: MIT
// tessavo_instant_console DIR: the least a console on the virtual bus can be, in a process of its
// own. It describes itself, answers the first wake-up of a connection's console with its model
// text, and every other output report at once with an ACK, on every open connection. The benchmarks
// run the updater and a bare client against this same program, so that the ratio of the two is the
// updater's own cost. It prints "ready" once it listens and ends when its stdin closes.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "device/bus/bus_frame.h"
#include "transfer/wire_format.h"

namespace {

using namespace tessavo;

constexpr std::uint16_t INPUT_LENGTH = 11;
constexpr std::uint16_t OUTPUT_LENGTH = 2244;
constexpr std::string_view MODEL_TEXT = "Marvek TESSAVO A4";
constexpr std::size_t FRAGMENT = INPUT_LENGTH - TEXT_OFFSET;

struct Connection {
  int fd = -1;
  bus::FrameReader frames;
};

std::vector<std::uint8_t> InputFrame(std::uint8_t status, std::string_view text) {
  std::vector<std::uint8_t> report(INPUT_LENGTH, 0);
  report[STATUS_OFFSET] = status;
  report[TEXT_LENGTH_OFFSET] = static_cast<std::uint8_t>(text.size());
  std::memcpy(&report[TEXT_OFFSET], text.data(), text.size());
  return bus::EncodeFrame(bus::FrameKind::InputReport, report);
}

// The model text in fragments: FIRST, MORE ..., END (ONLY when it fits in one).
std::vector<std::uint8_t> ModelTextFrames() {
  std::vector<std::uint8_t> frames;
  for (std::size_t at = 0; at < MODEL_TEXT.size(); at += FRAGMENT) {
    const std::string_view part = MODEL_TEXT.substr(at, FRAGMENT);
    const bool first = at == 0;
    const bool last = at + FRAGMENT >= MODEL_TEXT.size();
    const std::uint8_t status = first && last ? STATUS_TEXT_ONLY
                                : first       ? STATUS_TEXT_FIRST
                                : last        ? STATUS_TEXT_END
                                              : STATUS_TEXT_MORE;
    const std::vector<std::uint8_t> frame = InputFrame(status, part);
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  return frames;
}

int Listen(const std::filesystem::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    std::perror("tessavo_instant_console");
    std::exit(1);
  }
  return fd;
}

int Serve(const std::filesystem::path& socketPath) {
  const int listenFd = Listen(socketPath);
  std::printf("ready\n");
  std::fflush(stdout);

  const std::vector<std::uint8_t> description =
      bus::EncodeDescription({.vendorId = DEVICE_VENDOR_ID,
                              .productId = DEVICE_PRODUCT_ID,
                              .inputReportByteLength = INPUT_LENGTH,
                              .outputReportByteLength = OUTPUT_LENGTH,
                              .productName = "instant console"});
  const std::vector<std::uint8_t> ack = InputFrame(STATUS_ACK, {});
  const std::vector<std::uint8_t> model = ModelTextFrames();
  // The console's dialogue: the first wake-up is answered with the model text, the rest with ACK.
  // A console whose last connection closed starts again.
  bool identified = false;
  std::vector<Connection> connections;
  std::vector<pollfd> fds;
  std::vector<const std::vector<std::uint8_t>*> answers;
  std::vector<std::uint8_t> chunk(std::size_t{64} * 1024);
  for (;;) {
    fds.assign({{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0},
                {.fd = listenFd, .events = POLLIN, .revents = 0}});
    for (const Connection& connection : connections) {
      fds.push_back({.fd = connection.fd, .events = POLLIN, .revents = 0});
    }
    if (poll(fds.data(), fds.size(), -1) <= 0) {
      continue;
    }
    if (fds[0].revents != 0) {
      break;
    }
    answers.clear();
    bool ended = false;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if (fds[i + 2].revents == 0) {
        continue;
      }
      const ssize_t count = recv(connections[i].fd, chunk.data(), chunk.size(), 0);
      if (count <= 0) {
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
          close(connections[i].fd);
          connections[i].fd = -1;
          ended = true;
        }
        continue;
      }
      connections[i].frames.Feed(
          std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(count)));
      bus::FrameReader::FrameView frame;
      while (connections[i].frames.Next(frame) == bus::FrameReader::Status::FrameReady) {
        if (frame.kind != bus::FrameKind::OutputReport || frame.body.size() != OUTPUT_LENGTH) {
          continue;
        }
        const bool wakeUp = LoadU16Le(&frame.body[LENGTH_OFFSET]) == WAKE_LENGTH;
        if (wakeUp && !identified) {
          identified = true;
          answers.push_back(&model);
        } else {
          answers.push_back(&ack);
        }
      }
    }
    // Every connection gets its copy; one that nobody reads fills up and loses the rest, as a HID
    // driver's per-handle ring does.
    for (const std::vector<std::uint8_t>* answer : answers) {
      for (const Connection& connection : connections) {
        if (connection.fd >= 0) {
          [[maybe_unused]] const ssize_t sent =
              send(connection.fd, answer->data(), answer->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
    }
    if (ended) {
      std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });
      if (connections.empty()) {
        identified = false;
      }
    }
    if (fds[1].revents != 0) {
      const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        [[maybe_unused]] const ssize_t sent = send(fd, description.data(), description.size(), MSG_NOSIGNAL);
        connections.push_back({.fd = fd, .frames = {}});
      }
    }
  }
  for (const Connection& connection : connections) {
    close(connection.fd);
  }
  close(listenFd);
  std::filesystem::remove(socketPath);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: tessavo_instant_console DIR\n");
    return 2;
  }
  return Serve(std::filesystem::path(argv[1]) / "console.sock");
}
