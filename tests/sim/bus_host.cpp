// SPDX-License-Identifier: MIT
#include "tests/sim/bus_host.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace tessavo::sim::test {

// Plays the host's side of a socket connection frame by frame, and manages the temporary folder
// that holds the socket. Construction connects and consumes the description frame first, so later
// reads begin at input reports. Reads go through one deadline-bound helper, and m_ended, once set
// by an end of stream or a failed connect, makes later waits finish at once. Failures are recorded
// as test failures rather than thrown, so a test goes on with an unusable host.
BusHost::BusHost(const std::filesystem::path& socketPath) {
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ADD_FAILURE() << "cannot connect to " << socketPath << ": " << std::strerror(errno);
    m_ended = true;
    return;
  }
  std::uint8_t header[bus::FRAME_HEADER_LENGTH];
  if (!ReadExactly(header, sizeof(header), GENEROUS)) {
    ADD_FAILURE() << "no description frame";
    return;
  }
  const auto decoded = bus::DecodeHeader(header);
  std::vector<std::uint8_t> body(decoded ? decoded->bodyLength : 0);
  if (!decoded || decoded->kind != bus::FrameKind::Description ||
      !ReadExactly(body.data(), body.size(), GENEROUS)) {
    ADD_FAILURE() << "the first frame is not a description";
    return;
  }
  const auto description = bus::DecodeDescription(body);
  if (!description) {
    ADD_FAILURE() << "malformed description";
    return;
  }
  m_description = *description;
}

BusHost::~BusHost() {
  Close();
}

void BusHost::Close() {
  // The reset to -1 lets a test close early and the destructor close again without touching a
  // descriptor number that may have been reused.
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

void BusHost::SendFrame(std::span<const std::uint8_t> frame) {
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // A stream socket may take only part of the frame, hence the loop. MSG_NOSIGNAL turns a write
    // to a closed peer into an error instead of a SIGPIPE that would kill the test process.
    const ssize_t n = ::send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ADD_FAILURE() << "send failed: " << std::strerror(errno);
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

void BusHost::SendReport(std::span<const std::uint8_t> report) {
  SendFrame(bus::EncodeFrame(bus::FrameKind::OutputReport, report));
}

std::optional<std::vector<std::uint8_t>> BusHost::ReadInput(std::chrono::milliseconds timeout) {
  std::uint8_t header[bus::FRAME_HEADER_LENGTH];
  if (!ReadExactly(header, sizeof(header), timeout)) {
    return std::nullopt;
  }
  const auto decoded = bus::DecodeHeader(header);
  if (!decoded || decoded->kind != bus::FrameKind::InputReport) {
    ADD_FAILURE() << "a frame that is not an input report";
    return std::nullopt;
  }
  std::vector<std::uint8_t> body(decoded->bodyLength);
  // The caller's timeout covers only the header. Once a header is in, the body gets the long
  // limit, so a short QUIET wait cannot split a frame.
  if (!ReadExactly(body.data(), body.size(), GENEROUS)) {
    ADD_FAILURE() << "a frame cut short";
    return std::nullopt;
  }
  return body;
}

bool BusHost::WaitClosed(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::uint8_t skipped[4096];
  while (!m_ended) {
    // Rounded up because truncation would turn a last 0.4 ms into 0 and give up before the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd fd{m_fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    // End of stream reads as 0 and a reset as -1; both count as closed.
    if (::read(m_fd, skipped, sizeof(skipped)) <= 0) {
      m_ended = true;
    }
  }
  return true;
}

bool BusHost::ReadExactly(std::uint8_t* into, std::size_t count, std::chrono::milliseconds timeout) {
  // One deadline covers the whole count, so bytes trickling in do not extend it. A count of 0
  // succeeds without polling, which is how an empty body passes.
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::size_t got = 0;
  while (got < count && !m_ended) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd fd{m_fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    const ssize_t n = ::read(m_fd, into + got, count - got);
    if (n <= 0) {
      m_ended = true;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return got == count;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  // Not following links means a dangling link still exists here. A missing path gives false
  // without throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

TempBus::TempBus() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-bus-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the path is stored only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  m_path = pattern;
}

TempBus::~TempBus() {
  std::error_code error;
  std::filesystem::remove_all(m_path, error);
}

}  // namespace tessavo::sim::test
