// SPDX-License-Identifier: MIT
#include "sim/bus_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "device/bus/bus_frame.h"
#include "os/posix/remaining_milliseconds.h"
#include "os/posix/system_error_text.h"
#include "sim/input_report_delivery.h"
#include "sim/simulated_console.h"

namespace tessavo::sim {
namespace {

// A small socket buffer keeps the reports a host has not read yet in our own bounded queue, not in
// the system's, so that bound is what a slow reader actually meets.
constexpr int CONNECTION_SEND_BUFFER = 4096;
constexpr std::size_t READ_CHUNK = 16384;

struct Connection {
  int fd = -1;
  unsigned id = 0;
  bus::FrameReader reader;
  std::deque<std::vector<std::uint8_t>> outgoing;  // whole frames; the front one may be half sent
  std::size_t frontSent = 0;
  std::size_t queuedInputReports = 0;  // 'I' frames in `outgoing`
  bool dropping = false;               // the queue overflowed and has not drained since
  bool closed = false;
};

sockaddr_un SocketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) {
    throw std::invalid_argument("socket path too long for a Unix socket: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

}  // namespace

struct BusDevice::Impl final : HostQueues {
  Impl(BusDevice& device, std::filesystem::path busDirectory)
      : self(device),
        directory(std::move(busDirectory)),
        options(device.Options()),
        socketPath(directory / (options.name + bus::SOCKET_SUFFIX)),
        // Bound under a name the bus does not list, then renamed: a host never finds a socket that
        // is not listening yet.
        bindPath(directory / ("." + options.name + bus::SOCKET_SUFFIX + ".tmp")) {}

  BusDevice& self;
  const std::filesystem::path directory;
  const SimOptions& options;
  const std::filesystem::path socketPath;
  const std::filesystem::path bindPath;

  // The device thread's own.
  int listenFd = -1;
  std::vector<Connection> connections;
  unsigned nextConnectionId = 1;
  SimulatedConsole* console = nullptr;  // the one being served
  InputReportDelivery delivery;

  void Emit(SimEventKind kind, std::string text) const { self.Emit(kind, std::move(text)); }

  std::optional<std::string> Appear() {
    const sockaddr_un address = SocketAddress(bindPath);
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
      Emit(SimEventKind::GoneAway, "cannot create a socket: " + SystemErrorText(errno));
      return std::nullopt;
    }
    ::unlink(bindPath.c_str());
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenFd, SOMAXCONN) != 0 || ::rename(bindPath.c_str(), socketPath.c_str()) != 0) {
      Emit(SimEventKind::GoneAway, "cannot listen on " + socketPath.string() + ": " + SystemErrorText(errno));
      ::close(listenFd);
      listenFd = -1;
      ::unlink(bindPath.c_str());
      return std::nullopt;
    }
    return "appeared as " + socketPath.string();
  }

  std::string GoAway() {
    // The file goes first, so that no host connects to a device that is about to close.
    ::unlink(socketPath.c_str());
    ::close(listenFd);
    listenFd = -1;
    for (Connection& connection : connections) {
      ::close(connection.fd);
    }
    connections.clear();
    delivery.Clear();
    console = nullptr;
    return "gone away";
  }

  // Serves one console until it goes away (unplug, the host's close after the transfer, Stop).
  Served ServeConsole(SimulatedConsole& served) {
    console = &served;
    std::vector<pollfd> fds;
    while (!self.StopRequested() && !self.TakeUnplug()) {
      fds.clear();
      fds.push_back({self.WakePollFd(), POLLIN, 0});
      fds.push_back({listenFd, POLLIN, 0});
      for (const Connection& connection : connections) {
        const short events = connection.outgoing.empty() ? POLLIN : static_cast<short>(POLLIN | POLLOUT);
        fds.push_back({connection.fd, events, 0});
      }
      ::poll(fds.data(), fds.size(), PollTimeout());
      if ((fds[0].revents & POLLIN) != 0) {
        self.DrainWake();
      }
      if ((fds[1].revents & POLLIN) != 0) {
        AcceptAll();
      }
      bool hostClosed = false;
      // Connections accepted just now are not in `fds`; they are polled next time round.
      for (std::size_t i = 2; i < fds.size(); ++i) {
        Connection& connection = connections[i - 2];
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          hostClosed = ReadFrom(connection) || hostClosed;
        }
        if (!connection.closed && (fds[i].revents & POLLOUT) != 0) {
          hostClosed = Flush(connection) || hostClosed;
        }
      }
      const bool goAway = DeliverDue();
      RemoveClosed();
      // After the transfer the console goes once its hosts have let go of it: another updater that
      // merely looked at it (and found it taken) closing its connection is not the end.
      if (goAway || (hostClosed && console->TransferOver() && connections.empty())) {
        break;
      }
    }
    return self.StopRequested() ? Served::Stopped : Served::GoneAway;
  }

  int PollTimeout() const {
    // Room on a connection is what poll reports; but room made by the last flush (the socket took it
    // all) is not reported again, so then no wait.
    if (delivery.CanMove(*this)) {
      return 0;
    }
    const auto due = delivery.NextDue(*console);
    return due ? RemainingMilliseconds(*due) : -1;
  }

  void AcceptAll() {
    while (true) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        return;
      }
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &CONNECTION_SEND_BUFFER, sizeof(CONNECTION_SEND_BUFFER));
      Connection& connection = connections.emplace_back();
      connection.fd = fd;
      connection.id = nextConnectionId++;
      if (!options.silentDescription) {
        connection.outgoing.push_back(bus::EncodeDescription(
            {options.vendorId, options.productId, options.inputReportByteLength,
             options.outputReportByteLength, options.productName, options.serialNumber, options.port}));
      }
      Emit(SimEventKind::Connected, "connection " + std::to_string(connection.id) + " opened");
      for (const InputReportBytes& report : console->Greeting()) {
        Enqueue(connection, report);
      }
      Flush(connection);
    }
  }

  // Reads what the host sent and hands whole output reports to the console. True when the host
  // closed the connection (or it failed), as opposed to a protocol error or nothing.
  bool ReadFrom(Connection& connection) {
    std::uint8_t buffer[READ_CHUNK];
    while (true) {
      const ssize_t got = ::read(connection.fd, buffer, sizeof(buffer));
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Close(connection, "closed by the host");
        return true;
      }
      if (got < 0) {
        return false;
      }
      connection.reader.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
      if (!TakeFrames(connection)) {
        Close(connection, "closed: protocol error");
        return false;
      }
    }
  }

  // False on a protocol error: a frame of the wrong kind or length.
  bool TakeFrames(Connection& connection) {
    bus::FrameReader::Frame frame;
    while (true) {
      switch (connection.reader.Next(frame)) {
        case bus::FrameReader::Status::NeedMore:
          return true;
        case bus::FrameReader::Status::ProtocolError:
          return false;
        case bus::FrameReader::Status::FrameReady:
          break;
      }
      if (frame.kind != bus::FrameKind::OutputReport || frame.body.size() != options.outputReportByteLength) {
        return false;
      }
      const SimulatedConsole::Receipt receipt = console->Receive(frame.body, SimClock::now());
      self.UpdateRecord([&](SimRecord& record) { AddToRecord(record, frame.body, receipt); });
      Emit(SimEventKind::Received,
           "connection " + std::to_string(connection.id) + ": " + receipt.description);
    }
  }

  // Hands what is due to the connections and sends what the sockets take. True when the console
  // goes away.
  bool DeliverDue() {
    const bool goAway = delivery.Deliver(*console, SimClock::now(), *this);
    for (Connection& connection : connections) {
      if (!connection.closed && !connection.outgoing.empty()) {
        Flush(connection);
      }
    }
    return goAway;
  }

  void SendToEach(const InputReportBytes& report) override {
    if (self.Logging()) {
      Emit(SimEventKind::Sent, "sent " + DescribeInputReport(report));
    }
    for (Connection& connection : connections) {
      if (!connection.closed) {
        Enqueue(connection, report);
      }
    }
  }

  bool AnyWithRoom() const override {
    return std::any_of(connections.begin(), connections.end(), [](const Connection& connection) {
      return !connection.closed && HasRoom(connection.queuedInputReports);
    });
  }

  bool AnyOpen() const override {
    return std::any_of(connections.begin(), connections.end(),
                       [](const Connection& connection) { return !connection.closed; });
  }

  void Enqueue(Connection& connection, const InputReportBytes& report) {
    if (!HasRoom(connection.queuedInputReports)) {
      if (!connection.dropping) {
        Emit(SimEventKind::Dropped, "connection " + std::to_string(connection.id) + ": " +
                                        std::to_string(MAX_UNDELIVERED_INPUT_REPORTS) +
                                        " input reports undelivered, dropping further ones");
      }
      connection.dropping = true;
      return;
    }
    connection.outgoing.push_back(bus::EncodeFrame(bus::FrameKind::InputReport, report));
    ++connection.queuedInputReports;
  }

  // Writes what the socket takes without blocking. True when the connection failed.
  bool Flush(Connection& connection) {
    while (!connection.outgoing.empty()) {
      const std::vector<std::uint8_t>& frame = connection.outgoing.front();
      const ssize_t sent = ::send(connection.fd, frame.data() + connection.frontSent,
                                  frame.size() - connection.frontSent, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
          return false;
        }
        Close(connection, "closed: " + SystemErrorText(errno));
        return true;
      }
      connection.frontSent += static_cast<std::size_t>(sent);
      if (connection.frontSent < frame.size()) {
        return false;
      }
      if (frame[0] == static_cast<std::uint8_t>(bus::FrameKind::InputReport)) {
        --connection.queuedInputReports;
      }
      connection.outgoing.pop_front();
      connection.frontSent = 0;
    }
    connection.dropping = false;
    return false;
  }

  void Close(Connection& connection, const std::string& why) {
    if (connection.closed) {
      return;
    }
    ::close(connection.fd);
    connection.closed = true;
    Emit(SimEventKind::Disconnected, "connection " + std::to_string(connection.id) + " " + why);
  }

  void RemoveClosed() {
    std::erase_if(connections, [](const Connection& connection) { return connection.closed; });
  }
};

BusDevice::BusDevice(std::filesystem::path busDirectory, SimOptions options)
    : PolledConsoleLifecycle(std::move(options)),
      m_impl(std::make_unique<Impl>(*this, std::move(busDirectory))) {}

BusDevice::~BusDevice() {
  Stop();
}

void BusDevice::Start() {
  if (Started()) {
    return;
  }
  // Refuse what cannot work here, on the caller's thread, rather than fail quietly later.
  SimulatedConsole validated(Options());
  SocketAddress(m_impl->bindPath);
  if (!std::filesystem::is_directory(m_impl->directory)) {
    throw std::invalid_argument("no such bus folder: " + m_impl->directory.string());
  }
  StartPolling();
}

std::optional<std::string> BusDevice::Appear(unsigned /*number*/) {
  return m_impl->Appear();
}

ConsoleLifecycle::Served BusDevice::Serve(SimulatedConsole& console) {
  return m_impl->ServeConsole(console);
}

std::string BusDevice::GoAway() {
  return m_impl->GoAway();
}

std::filesystem::path BusDevice::SocketPath() const {
  return m_impl->socketPath;
}

}  // namespace tessavo::sim
