// SPDX-License-Identifier: MIT
#include "device/bus/bus_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "device/posix/backend_error.h"

namespace tessavo::bus {
namespace {

constexpr std::size_t CHUNK_LENGTH = std::size_t{16} * 1024;

int RemainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

int ConnectTo(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) {
    RecordBackendError(ENAMETOOLONG);
    return -1;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Non-blocking, so that a device whose queue of connections is full fails the open at once.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    RecordErrno();
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    RecordErrno();
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

HostConnection::HostConnection(int fd, Cancellation cancellation) : m_fd(fd), m_chunk(CHUNK_LENGTH) {
  if (cancellation == Cancellation::Allowed) {
    m_cancel = std::make_unique<WakeFd>();
  }
}

HostConnection::~HostConnection() {
  close(m_fd);
}

std::unique_ptr<HostConnection> HostConnection::Open(const std::string& socketPath,
                                                     Cancellation cancellation) {
  const int fd = ConnectTo(socketPath);
  if (fd < 0) {
    return nullptr;
  }
  std::unique_ptr<HostConnection> connection(new HostConnection(fd, cancellation));
  if (connection->m_cancel && !connection->m_cancel->Valid()) {
    RecordErrno();
    return nullptr;
  }
  FrameReader::FrameView frame;
  const Deadline deadline = std::chrono::steady_clock::now() + DESCRIPTION_TIMEOUT;
  switch (connection->NextFrame(frame, deadline)) {
    case Wait::Frame:
      break;
    case Wait::TimedOut:
      RecordBackendError(ETIMEDOUT);
      return nullptr;
    case Wait::Gone:
    case Wait::Cancelled:
      return nullptr;
  }
  const auto description =
      frame.kind == FrameKind::Description ? DecodeDescription(frame.body) : std::optional<Description>{};
  if (!description) {
    RecordBackendError(EPROTO);
    return nullptr;
  }
  connection->m_description = *description;
  RecordBackendError(0);
  return connection;
}

ReadOutcome HostConnection::ReadInput(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                                      std::size_t& received) {
  received = 0;
  if (m_broken) {
    RecordBackendError(ENODEV);
    return ReadOutcome::Gone;
  }
  FrameReader::FrameView frame;
  switch (NextFrame(frame, std::chrono::steady_clock::now() + timeout)) {
    case Wait::Frame:
      break;
    case Wait::TimedOut:
      return ReadOutcome::TimedOut;
    case Wait::Gone:
      return ReadOutcome::Gone;
    case Wait::Cancelled:
      return ReadOutcome::Cancelled;
  }
  // Only input reports of the announced length come from a sane device; anything else means the
  // two ends no longer agree on the stream, and nothing after it can be trusted.
  if (frame.kind != FrameKind::InputReport || frame.body.size() != m_description.inputReportByteLength) {
    Break(EPROTO);
    return ReadOutcome::Gone;
  }
  received = std::min(frame.body.size(), buffer.size());
  std::copy_n(frame.body.begin(), received, buffer.begin());
  RecordBackendError(0);
  return ReadOutcome::Report;
}

bool HostConnection::WriteOutput(std::span<const std::uint8_t> report) {
  if (m_broken) {
    RecordBackendError(EPIPE);
    return false;
  }
  if (report.size() != m_description.outputReportByteLength) {
    RecordBackendError(EINVAL);
    return false;
  }
  // The header beside the caller's report in one gathered send: nothing is copied or allocated.
  const auto header = EncodeHeader(FrameKind::OutputReport, report.size());
  if (!SendAll(header, report)) {
    const int code = static_cast<int>(LastBackendError().code);
    Break(code);
    return false;
  }
  RecordBackendError(0);
  return true;
}

void HostConnection::Cancel() {
  if (m_cancel) {
    m_cancel->Signal();
  }
}

HostConnection::Wait HostConnection::NextFrame(FrameReader::FrameView& frame, Deadline deadline) {
  for (;;) {
    switch (m_frames.Next(frame)) {
      case FrameReader::Status::FrameReady:
        return Wait::Frame;
      case FrameReader::Status::ProtocolError:
        Break(EPROTO);
        return Wait::Gone;
      case FrameReader::Status::NeedMore:
        break;
    }
    pollfd fds[2] = {{.fd = m_fd, .events = POLLIN, .revents = 0},
                     {.fd = -1, .events = POLLIN, .revents = 0}};
    if (m_cancel) {
      fds[1].fd = m_cancel->PollFd();
    }
    const int ready = poll(fds, 2, RemainingMilliseconds(deadline));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      Break(errno);
      return Wait::Gone;
    }
    if (ready == 0) {
      RecordBackendError(ETIMEDOUT);
      return Wait::TimedOut;
    }
    if (m_cancel && (fds[1].revents & POLLIN) != 0 && m_cancel->Consume()) {
      RecordBackendError(ECANCELED);
      return Wait::Cancelled;
    }
    const ssize_t count = recv(m_fd, m_chunk.data(), m_chunk.size(), 0);
    if (count > 0) {
      m_frames.Feed(std::span<const std::uint8_t>(m_chunk.data(), static_cast<std::size_t>(count)));
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      continue;
    }
    // The device closed its end: it was unplugged or switched off.
    Break(count == 0 ? ENODEV : errno);
    return Wait::Gone;
  }
}

bool HostConnection::SendAll(std::span<const std::uint8_t> header, std::span<const std::uint8_t> body) {
  const std::size_t total = header.size() + body.size();
  std::size_t sent = 0;
  // Taken only when the socket is full: a device that keeps up never costs a clock read.
  std::optional<Deadline> deadline;
  while (sent < total) {
    iovec parts[2];
    int count = 0;
    if (sent < header.size()) {
      parts[count++] = {.iov_base = const_cast<std::uint8_t*>(header.data() + sent),
                        .iov_len = header.size() - sent};
    }
    const std::size_t bodySent = sent > header.size() ? sent - header.size() : 0;
    parts[count++] = {.iov_base = const_cast<std::uint8_t*>(body.data() + bodySent),
                      .iov_len = body.size() - bodySent};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(count);
    const ssize_t wrote = sendmsg(m_fd, &message, MSG_NOSIGNAL);
    if (wrote >= 0) {
      sent += static_cast<std::size_t>(wrote);
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      RecordErrno();
      return false;
    }
    if (!deadline) {
      deadline = std::chrono::steady_clock::now() + WRITE_TIMEOUT;
    }
    pollfd fd{.fd = m_fd, .events = POLLOUT, .revents = 0};
    const int ready = poll(&fd, 1, RemainingMilliseconds(*deadline));
    if (ready == 0) {
      RecordBackendError(ETIMEDOUT);
      return false;
    }
    if (ready < 0 && errno != EINTR) {
      RecordErrno();
      return false;
    }
  }
  return true;
}

void HostConnection::Break(int code) {
  if (!m_broken) {
    shutdown(m_fd, SHUT_RDWR);
    m_broken = true;
  }
  RecordBackendError(code);
}

}  // namespace tessavo::bus
