// SPDX-License-Identifier: MIT
#include "tests/device/scripted_bus_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "transfer/wire_format.h"

namespace tessavo::testing {

// Plays the device end of the bus for the tests: the helpers build frames, and one thread serves a
// Unix socket to any number of connections. Test threads queue frames or an unplug under m_mutex,
// wake that thread through an eventfd and wait on m_changed for the outcome. The connections are
// touched by the serving thread alone and so need no lock. An output report that arrives is
// recorded and uses up the next scripted answer, which goes to every open connection.
Frame InputFrame(std::uint8_t status, std::string_view text, std::size_t reportLength,
                 std::optional<std::uint8_t> lengthByte) {
  std::vector<std::uint8_t> report(reportLength, 0);
  if (reportLength > STATUS_OFFSET) {
    report[STATUS_OFFSET] = status;
  }
  if (reportLength > TEXT_LENGTH_OFFSET) {
    // A given lengthByte lets a report claim a length its text does not have. Otherwise the size
    // is cut to eight bits: 256 characters would be announced as 0.
    report[TEXT_LENGTH_OFFSET] = lengthByte.value_or(static_cast<std::uint8_t>(text.size()));
  }
  for (std::size_t i = 0; i < text.size() && TEXT_OFFSET + i < reportLength; ++i) {
    report[TEXT_OFFSET + i] = static_cast<std::uint8_t>(text[i]);
  }
  return bus::EncodeFrame(bus::FrameKind::InputReport, report);
}

// A fragment must be at least 1, or the loop would never advance. 17 characters in fragments of 8
// start at 0, 8 and 16 and become FIRST, MORE and END.
Frames TextFrames(std::string_view text, std::size_t fragment, std::size_t reportLength) {
  if (text.size() <= fragment) {
    return {InputFrame(STATUS_TEXT_ONLY, text, reportLength)};
  }
  Frames frames;
  for (std::size_t at = 0; at < text.size(); at += fragment) {
    const bool last = at + fragment >= text.size();
    const std::uint8_t status = at == 0 ? STATUS_TEXT_FIRST : last ? STATUS_TEXT_END : STATUS_TEXT_MORE;
    frames.push_back(InputFrame(status, text.substr(at, fragment), reportLength));
  }
  return frames;
}

// Takes both leading header bytes as given, so a test can build frames with any kind. The body
// length must fit 16 bits.
Frame RawFrame(std::uint8_t kind, std::uint8_t second, const std::vector<std::uint8_t>& body) {
  Frame frame(bus::FRAME_HEADER_LENGTH + body.size());
  frame[0] = kind;
  frame[1] = second;
  StoreU16Le(&frame[2], static_cast<std::uint16_t>(body.size()));
  std::copy(body.begin(), body.end(), frame.begin() + bus::FRAME_HEADER_LENGTH);
  return frame;
}

ScriptedBusDevice::ScriptedBusDevice(const std::filesystem::path& busDirectory, Options options)
    : m_socketPath(busDirectory / (options.name + bus::SOCKET_SUFFIX)), m_options(std::move(options)) {
  m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = m_socketPath.string();
  // The address is zeroed and its last byte is never copied over, so the path stays terminated.
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
  if (bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listenFd, 64) != 0) {
    std::perror("scripted device: bind/listen");
    std::abort();
  }
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Started last, since Serve polls both descriptors. The socket already listens, so a host can
  // connect as soon as the constructor returns.
  m_thread = std::thread([this] { Serve(); });
}

ScriptedBusDevice::~ScriptedBusDevice() {
  Unplug();
  close(m_wakeFd);
}

void ScriptedBusDevice::AnswerOutputs(std::vector<Frames> answers) {
  std::lock_guard lock(m_mutex);
  m_answers.insert(m_answers.end(), std::make_move_iterator(answers.begin()),
                   std::make_move_iterator(answers.end()));
}

void ScriptedBusDevice::Send(Frames frames) {
  std::unique_lock lock(m_mutex);
  m_toSend.push_back(std::move(frames));
  const std::uint64_t ticket = ++m_sendsRequested;
  Wake();
  // The wait releases the mutex, which RunCommands needs. It ends once the frames are queued on
  // the connections open at that time, not when a host has read them.
  m_changed.wait(lock, [&] { return m_sendsDone >= ticket || m_unplugged; });
}

void ScriptedBusDevice::Unplug() {
  {
    std::unique_lock lock(m_mutex);
    m_unplugRequested = true;
    Wake();
    m_changed.wait(lock, [&] { return m_unplugged; });
  }
  // Joined outside the lock, because Serve takes the mutex once more before it returns. A second
  // call, as from the destructor, finds m_unplugged still set and nothing to join.
  if (m_thread.joinable()) {
    m_thread.join();
  }
}

std::vector<Frame> ScriptedBusDevice::OutputReports() const {
  std::lock_guard lock(m_mutex);
  return m_outputs;
}

std::size_t ScriptedBusDevice::OpenConnections() const {
  std::lock_guard lock(m_mutex);
  return m_open;
}

std::size_t ScriptedBusDevice::ConnectionsAccepted() const {
  std::lock_guard lock(m_mutex);
  return m_accepted;
}

bool ScriptedBusDevice::WaitForOutputs(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_outputs.size() >= count; });
}

bool ScriptedBusDevice::WaitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  // Compared for equality because the count also falls; a value held only briefly can be missed.
  return m_changed.wait_for(lock, timeout, [&] { return m_open == count; });
}

void ScriptedBusDevice::Wake() {
  const std::uint64_t one = 1;
  // Several wakes before the thread reads add up to one event, so RunCommands has to take
  // everything queued.
  [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void ScriptedBusDevice::Serve() {
  for (;;) {
    std::vector<pollfd> fds = {{.fd = m_wakeFd, .events = POLLIN, .revents = 0},
                               {.fd = m_listenFd, .events = POLLIN, .revents = 0}};
    for (const Connection& connection : m_connections) {
      // POLLOUT is asked for only with bytes waiting; an idle socket is nearly always writable and
      // would make the loop spin.
      const auto events = static_cast<short>(POLLIN | (connection.outgoing.empty() ? 0 : POLLOUT));
      fds.push_back({.fd = connection.fd, .events = events, .revents = 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      continue;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = read(m_wakeFd, &count, sizeof count);
      RunCommands();
      std::lock_guard lock(m_mutex);
      if (m_unplugged) {
        return;
      }
    }
    if ((fds[1].revents & POLLIN) != 0) {
      Accept();
    }
    // Connections accepted just now have no entry in `fds` and wait for the next round.
    std::vector<bool> ended(m_connections.size(), false);
    // Entry i + 2 belongs to connection i. This holds because Accept only appends and ended
    // connections are erased after this loop.
    for (std::size_t i = 0; i + 2 < fds.size() && i < m_connections.size(); ++i) {
      const short revents = fds[i + 2].revents;
      if ((revents & POLLOUT) != 0 && !Flush(m_connections[i])) {
        ended[i] = true;
      }
      if (!ended[i] && (revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Receive(m_connections[i])) {
        ended[i] = true;
      }
    }
    std::size_t closed = 0;
    // From the back, so that erasing one connection leaves the lower indexes valid.
    for (std::size_t i = ended.size(); i-- > 0;) {
      if (ended[i]) {
        close(m_connections[i].fd);
        m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(i));
        ++closed;
      }
    }
    if (closed > 0) {
      std::lock_guard lock(m_mutex);
      m_open -= closed;
      m_changed.notify_all();
    }
  }
}

void ScriptedBusDevice::Accept() {
  for (;;) {
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      return;
    }
    {
      // Counted before the greeting goes out: a host that has read it may count on the connection.
      std::lock_guard lock(m_mutex);
      ++m_accepted;
      ++m_open;
      m_changed.notify_all();
    }
    Connection connection;
    connection.fd = fd;
    // An unset greeting means the encoded description; an empty one means that the host is sent
    // nothing on connecting.
    const Frame greeting =
        m_options.greeting ? *m_options.greeting : bus::EncodeDescription(m_options.description);
    if (!greeting.empty()) {
      connection.outgoing.push_back(greeting);
    }
    Flush(connection);
    m_connections.push_back(std::move(connection));
  }
}

bool ScriptedBusDevice::Receive(Connection& connection) {
  std::uint8_t chunk[8192];
  const ssize_t count = recv(connection.fd, chunk, sizeof chunk, 0);
  if (count == 0) {
    return false;
  }
  if (count < 0) {
    return errno == EAGAIN || errno == EINTR;
  }
  connection.frames.Feed(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(count)));
  bus::FrameReader::Frame frame;
  // One read may bring several frames or part of one. The loop handles the complete ones and
  // leaves the rest in the reader for the next chunk.
  for (;;) {
    switch (connection.frames.Next(frame)) {
      case bus::FrameReader::Status::NeedMore:
        return true;
      case bus::FrameReader::Status::ProtocolError:
        return false;
      case bus::FrameReader::Status::FrameReady:
        break;
    }
    if (frame.kind != bus::FrameKind::OutputReport) {
      return false;
    }
    Frames answer;
    {
      std::lock_guard lock(m_mutex);
      // Recorded before the answer goes out, so a host that has the answer can count on its report
      // being listed.
      m_outputs.push_back(frame.body);
      if (!m_answers.empty()) {
        answer = std::move(m_answers.front());
        m_answers.pop_front();
      }
      m_changed.notify_all();
    }
    Broadcast(answer);
  }
}

void ScriptedBusDevice::Broadcast(const Frames& frames) {
  for (Connection& connection : m_connections) {
    connection.outgoing.insert(connection.outgoing.end(), frames.begin(), frames.end());
    // A connection that broke shows up as a hang-up in the next poll.
    Flush(connection);
  }
}

// False means the connection is broken. True may leave bytes queued for the next POLLOUT: if 1000
// of 2244 bytes were taken, sentOfFront makes the next send start at 1000. MSG_NOSIGNAL turns a
// vanished host into an error instead of a signal that ends the process.
bool ScriptedBusDevice::Flush(Connection& connection) {
  while (!connection.outgoing.empty()) {
    const Frame& front = connection.outgoing.front();
    const ssize_t count = send(connection.fd, front.data() + connection.sentOfFront,
                               front.size() - connection.sentOfFront, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0) {
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    connection.sentOfFront += static_cast<std::size_t>(count);
    if (connection.sentOfFront == front.size()) {
      connection.outgoing.pop_front();
      connection.sentOfFront = 0;
    }
  }
  return true;
}

void ScriptedBusDevice::RunCommands() {
  std::vector<Frames> toSend;
  bool unplug = false;
  {
    std::lock_guard lock(m_mutex);
    toSend.swap(m_toSend);
    unplug = m_unplugRequested;
  }
  // Sent before any unplug is carried out, so frames queued ahead of it are still offered to the
  // hosts.
  for (const Frames& frames : toSend) {
    Broadcast(frames);
  }
  if (unplug) {
    CloseAll();
  }
  std::lock_guard lock(m_mutex);
  // Counts only the batch swapped out above. If a third Send arrives while two are handled, the
  // count reaches 2 and ticket 3 waits for the next round.
  m_sendsDone += toSend.size();
  m_unplugged = unplug;
  m_changed.notify_all();
}

void ScriptedBusDevice::CloseAll() {
  // The socket file goes first, so that a host that sees the hang-up no longer finds the device.
  std::error_code ignored;
  std::filesystem::remove(m_socketPath, ignored);
  close(m_listenFd);
  for (const Connection& connection : m_connections) {
    close(connection.fd);
  }
  m_connections.clear();
  std::lock_guard lock(m_mutex);
  m_open = 0;
}

}  // namespace tessavo::testing
