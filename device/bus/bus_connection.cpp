// SPDX-License-Identifier: MIT
#include "device/bus/bus_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "device/posix/backend_error.h"
#include "os/posix/remaining_milliseconds.h"

namespace tessavo::bus {
namespace {

// The most one receive takes. It is no limit on a frame: the bytes go on to m_frames, which joins
// pieces and splits frames that arrived together. The longest frame, 4 + 65535 bytes, needs at
// least five receives.
constexpr std::size_t CHUNK_LENGTH = std::size_t{16} * 1024;

int ConnectTo(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing 0 byte as well, hence >= and the size() + 1 copied below.
  // With the 108 bytes Linux has here, a path of 107 characters fits and one of 108 is refused
  // rather than cut short.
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
  // Reads then wait in the receive, bounded by the socket's time-out; writes never wait there.
  const int flags =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? fcntl(fd, F_GETFL) : -1;
  // Negative flags mean that either the connect or F_GETFL failed. The error is recorded before
  // the close, which could overwrite errno.
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    RecordErrno();
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

HostConnection::HostConnection(int fd) : m_fd(fd), m_chunk(CHUNK_LENGTH) {}

HostConnection::~HostConnection() {
  close(m_fd);
}

std::unique_ptr<HostConnection> HostConnection::Open(const std::string& socketPath) {
  const int fd = ConnectTo(socketPath);
  if (fd < 0) {
    return nullptr;
  }
  // From here on the object owns the descriptor, so each early return below also closes the
  // socket. The constructor is private, which is why make_unique cannot be used.
  std::unique_ptr<HostConnection> connection(new HostConnection(fd));
  FrameReader::FrameView frame;
  switch (connection->NextFrame(frame, DESCRIPTION_TIMEOUT)) {
    case Wait::Frame:
      break;
    case Wait::TimedOut:
      RecordBackendError(ETIMEDOUT);
      return nullptr;
    // NextFrame has already recorded the cause.
    case Wait::Gone:
    case Wait::Cancelled:
      return nullptr;
  }
  // A first frame of another kind ends up as the same empty optional as a description that cannot
  // be decoded, so both are reported as EPROTO. Input reports that came in the same receive stay
  // in m_frames for ReadInput.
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
  // Frames may still lie in m_frames after a break; without this check they would be handed out as
  // good reports.
  if (m_broken) {
    RecordBackendError(ENODEV);
    return ReadOutcome::Gone;
  }
  FrameReader::FrameView frame;
  switch (NextFrame(frame, timeout)) {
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
  // A shorter buffer gets the start of the report and the rest is lost, as the frame is already
  // consumed: 64 bytes read into a buffer of 16 give received = 16.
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
  // The caller's mistake, found before a byte is sent: the stream is still in step, so the
  // connection is not broken.
  if (report.size() != m_description.outputReportByteLength) {
    RecordBackendError(EINVAL);
    return false;
  }
  // The header beside the caller's report in one gathered send: nothing is copied or allocated.
  const auto header = EncodeHeader(FrameKind::OutputReport, report.size());
  // A failed send may have left part of a frame in the stream, and the device would take the next
  // header for the rest of it, so the connection ends here. The code is passed through Break so
  // that the send's own error stays the last one recorded.
  if (!SendAll(header, report)) {
    const int code = static_cast<int>(LastBackendError().code);
    Break(code);
    return false;
  }
  RecordBackendError(0);
  return true;
}

void HostConnection::Cancel() {
  // The flag first: a receive that the shutdown ends finds it set.
  m_cancelled.store(true);
  shutdown(m_fd, SHUT_RD);
}

// Frames already buffered are served before the cancel flag, the clock or the socket is looked at,
// so they are returned even after Cancel or with a time-out of 0. The deadline covers the whole
// call and is not renewed by each piece that arrives.
HostConnection::Wait HostConnection::NextFrame(FrameReader::FrameView& frame,
                                               std::chrono::milliseconds timeout) {
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  std::chrono::milliseconds left = timeout;
  for (bool first = true;; first = false) {
    switch (m_frames.Next(frame)) {
      case FrameReader::Status::FrameReady:
        return Wait::Frame;
      case FrameReader::Status::ProtocolError:
        Break(EPROTO);
        return Wait::Gone;
      case FrameReader::Status::NeedMore:
        break;
    }
    if (m_cancelled.load()) {
      RecordBackendError(ECANCELED);
      return Wait::Cancelled;
    }
    // Only a frame that comes in pieces, or a receive that a signal ended, asks the clock again.
    if (!first) {
      // With a time-out of 50 ms and a first piece after 30 ms, the next receive may wait only
      // about 20 ms.
      left = std::chrono::milliseconds(RemainingMilliseconds(deadline));
    }
    int flags = 0;
    if (left.count() == 0) {
      flags = MSG_DONTWAIT;  // a receive time-out of 0 would wait without end
    } else if (!SetReceiveTimeout(left)) {
      Break(errno);
      return Wait::Gone;
    }
    const ssize_t count = recv(m_fd, m_chunk.data(), m_chunk.size(), flags);
    if (count > 0) {
      m_frames.Feed(std::span<const std::uint8_t>(m_chunk.data(), static_cast<std::size_t>(count)));
      continue;
    }
    const int error = count < 0 ? errno : 0;
    // Cancel's shutdown makes the receive return 0, just as a device that hangs up does; only the
    // flag tells the two apart, so it is checked before the count is judged.
    if (m_cancelled.load()) {
      RecordBackendError(ECANCELED);
      return Wait::Cancelled;
    }
    if (error == EINTR) {
      continue;
    }
    // Either the receive time-out ran out or a receive that may not wait found nothing. If the
    // clock still shows time left, the loop waits for the remainder.
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (left.count() == 0 || RemainingMilliseconds(deadline) == 0) {
        RecordBackendError(ETIMEDOUT);
        return Wait::TimedOut;
      }
      continue;
    }
    // The device closed its end: it was unplugged or switched off.
    Break(count == 0 ? ENODEV : error);
    return Wait::Gone;
  }
}

bool HostConnection::SetReceiveTimeout(std::chrono::milliseconds timeout) {
  if (timeout == m_receiveTimeout) {
    return true;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  // tv_usec must stay below one million, so whole seconds are split off: 1500 ms becomes 1 s and
  // 500000 µs.
  const timeval value{.tv_sec = static_cast<time_t>(seconds.count()),
                      .tv_usec = static_cast<suseconds_t>(
                          std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds).count())};
  if (setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) {
    return false;
  }
  // Remembered only after the call succeeded, so that a failed one is not taken for set next time.
  m_receiveTimeout = timeout;
  return true;
}

// `sent` counts through header and body as one sequence, so a partial send resumes anywhere. With
// a header of 4 and a body of 64 bytes, sent = 2 leaves 2 header bytes and the whole body; sent =
// 10 leaves the body from offset 6, 58 bytes.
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
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by default
    // ends the process. MSG_DONTWAIT is needed because ConnectTo left the socket blocking; the
    // waiting is done in the poll below, where it is bounded.
    const ssize_t wrote = sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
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
    // Set once and then kept: a device that drains a few bytes at a time does not gain a new
    // time-out with each of them.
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

// Only the first call shuts the socket down, but each records its code. The descriptor stays open
// until the destructor closes it.
void HostConnection::Break(int code) {
  if (!m_broken) {
    shutdown(m_fd, SHUT_RDWR);
    m_broken = true;
  }
  RecordBackendError(code);
}

}  // namespace tessavo::bus
