// SPDX-License-Identifier: MIT
#include "sim/usbip/usbip_device.h"
#include "os/posix/system_error_text.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sim/simulated_console.h"
#include "sim/usbip/hid_function.h"
#include "sim/usbip/usb_descriptors.h"
#include "sim/usbip/vhci_controller.h"
#include "transfer/wire_format.h"

namespace tessavo::sim::usbip {
namespace {

// How long an answer may wait for room in the socket: the kernel reads it all the time.
constexpr int SEND_BOUND_MS = 2000;
// Only the size of one read: a command may span several reads, and one read may hold several
// commands.
constexpr std::size_t RECEIVE_CHUNK = 16384;

}  // namespace

// Holds one appearance at a time: Appear attaches a socket, ServeConsole runs the stream over it,
// and GoAway ends it and joins the reset thread. That join must come before destruction, since
// destroying a joinable std::thread terminates the process.
struct UsbipDevice::Impl {
  Impl(UsbipDevice& device, UsbFault usbFault, std::filesystem::path directory)
      : self(device), options(device.Options()), fault(usbFault), vhci(std::move(directory)) {}
  ~Impl() { CloseSocket(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  UsbipDevice& self;
  // A reference to the options the device holds, so this object must not outlive the device.
  const SimOptions& options;
  const UsbFault fault;
  const VhciController vhci;
  // The thread's from Appear to GoAway.
  int socketFd = -1;
  std::optional<VhciPort> port;
  std::string portPath;  // "3-1"
  // May end with the front of a command whose rest has not arrived yet.
  std::vector<std::uint8_t> received;
  std::vector<std::uint8_t> answers;
  // The port reset runs on a thread of its own; what came of it is told by this one (the event
  // log is called from the device's thread only): the text is written before the flag is set.
  std::thread resetter;
  std::string resetOutcome;
  std::atomic<bool> resetFinished{false};
  // Tells GoAway to skip the detach and simply drop the connection.
  bool unplugged = false;
  std::string why;

  void Emit(SimEventKind kind, std::string text) const { self.Emit(kind, std::move(text)); }

  // The descriptor is set to -1 once closed, so GoAway and the destructor can both call this
  // without closing a reused number.
  void CloseSocket() {
    if (socketFd >= 0) {
      ::close(socketFd);
      socketFd = -1;
    }
  }

  // Either the device is attached and its place is returned, or both ends of the pair are closed,
  // the failure is told as an event and nothing is returned.
  std::optional<std::string> Appear(unsigned number) {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      Emit(SimEventKind::GoneAway, "socketpair failed: " + SystemErrorText(errno));
      return std::nullopt;
    }
    // The kernel takes its end by this process's descriptor number and keeps it; ours goes.
    std::string failure;
    const std::optional<VhciController::Attached> attached = vhci.AttachFullSpeed(pair[1], failure);
    ::close(pair[1]);
    if (!attached) {
      ::close(pair[0]);
      Emit(SimEventKind::GoneAway, failure);
      return std::nullopt;
    }
    socketFd = pair[0];
    ::fcntl(socketFd, F_SETFL, ::fcntl(socketFd, F_GETFL) | O_NONBLOCK);
    // A new connection is a new stream: bytes left from the last one would throw off the framing
    // of its first command.
    port = attached->port;
    portPath = attached->usbPort;
    received.clear();
    answers.clear();
    unplugged = false;
    return "console " + std::to_string(number) + " appeared on USB port " + portPath;
  }

  // Sets the reason together with the result, so GoAway can tell why serving ended.
  Served Ends(Served served, std::string reason) {
    why = std::move(reason);
    return served;
  }

  // Sends what is due, waiting a bounded time for room.
  bool SendAnswers() {
    // A send may take only part of the buffer, so the loop goes on from what has left.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process.
    std::size_t sent = 0;
    while (sent < answers.size()) {
      const ssize_t wrote = ::send(socketFd, answers.data() + sent, answers.size() - sent, MSG_NOSIGNAL);
      if (wrote > 0) {
        sent += static_cast<std::size_t>(wrote);
        continue;
      }
      if (wrote < 0 && errno == EINTR) {
        continue;
      }
      if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd room{socketFd, POLLOUT, 0};
        // The bound holds for each wait, not for the whole buffer: progress followed by a full
        // socket starts a new wait.
        if (::poll(&room, 1, SEND_BOUND_MS) > 0) {
          continue;
        }
      }
      // The stream may now be cut in the middle of an answer, so the connection cannot be used
      // further after false.
      answers.clear();
      return false;
    }
    answers.clear();
    return true;
  }

  void ReceiveOutput(const std::vector<std::uint8_t>& report, SimulatedConsole& console) {
    const SimulatedConsole::Receipt receipt = console.Receive(report, SimClock::now());
    self.UpdateRecord([&](SimRecord& record) { AddToRecord(record, report, receipt); });
    Emit(SimEventKind::Received, receipt.description);
  }

  // The function may drop some of these when no host reads or its queue is full; the event counts
  // what was handed over. The test for empty also guards the call of back().
  void Queue(UsbHidFunction& function, const std::vector<InputReportBytes>& reports) const {
    for (const InputReportBytes& report : reports) {
      function.QueueInput(report);
    }
    if (!reports.empty() && self.Logging()) {
      Emit(SimEventKind::Sent, std::to_string(reports.size()) + " input report(s), the last with status " +
                                   std::to_string(reports.back()[STATUS_OFFSET]));
    }
  }

  void StartReset() {
    // The thread stays joinable until GoAway joins it, even when its work is done, so one
    // appearance starts at most one reset.
    if (resetter.joinable() || !port) {
      return;
    }
    const std::string node = vhci.DeviceNode(portPath);
    // The reset waits for the device to be enumerated again, which this thread serves: it is
    // asked for on a thread of its own.
    resetFinished = false;
    // The paths are captured as copies, which leaves resetOutcome and resetFinished as the only
    // members the thread touches.
    resetter = std::thread([this, path = node, where = portPath] {
      const int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (path.empty()) {
        resetOutcome = "no device to reset on USB port " + where;
      } else if (fd < 0) {
        resetOutcome = "cannot open " + path + " to reset the port: " + SystemErrorText(errno);
      } else {
        const int result = ::ioctl(fd, USBDEVFS_RESET, 0);
        // Saved before close, which may change errno.
        const int error = errno;
        ::close(fd);
        resetOutcome =
            result == 0 ? "the port was reset" : "the port reset failed: " + SystemErrorText(error);
      }
      // The release store pairs with the acquire in TellReset, so a reader that sees the flag also
      // sees the finished text.
      resetFinished.store(true, std::memory_order_release);
    });
  }

  // The exchange takes the flag down as it reads it, so an outcome is told once however often this
  // is called.
  void TellReset() {
    if (resetFinished.exchange(false, std::memory_order_acquire)) {
      Emit(SimEventKind::Sent, resetOutcome);
    }
  }

  // The commands at the front of what was received; an end of serving, or nothing to go on.
  std::optional<Served> HandleReceived(UsbHidFunction& function, SimulatedConsole& console) {
    std::size_t at = 0;
    std::optional<Served> end;
    while (!end) {
      const std::span<const std::uint8_t> rest(received.data() + at, received.size() - at);
      const Framing framing = FrameCommand(rest);
      // The incomplete command stays in the buffer and is framed again from its start when more
      // bytes arrive.
      if (framing.kind == Framing::Kind::NeedMore) {
        break;
      }
      // Without a sound length there is no telling where the next command begins, so the stream
      // cannot be picked up again.
      if (framing.kind == Framing::Kind::Broken) {
        end = Ends(Served::Stopped, "a broken USB/IP stream: " + framing.why);
        break;
      }
      const HostCommand command = ParseCommand(rest);
      at += framing.bytes;
      UsbHidFunction::Effects effects;
      function.Handle(command, answers, effects);
      for (const std::string& note : effects.notes) {
        Emit(SimEventKind::Received, note);
      }
      // The greeting can be queued only after Handle has marked the host as reading; before that
      // QueueInput would drop it. ServeConsole then flushes it into the held transfer.
      if (effects.opened) {
        Emit(SimEventKind::Connected, "a host opened the device");
        Queue(function, console.Greeting());
      }
      for (const std::vector<std::uint8_t>& report : effects.outputReports) {
        ReceiveOutput(report, console);
      }
      // Serving goes on, because the reset completes only if the host's new enumeration is
      // answered here.
      if (effects.reset) {
        StartReset();
      }
      if (effects.unplug) {
        unplugged = true;
        end = Ends(Served::GoneAway, "unplugged in the middle of a report");
      } else if (effects.closed) {
        Emit(SimEventKind::Disconnected, "the last host handle was closed");
        // A closed handle alone does not end serving: unless the console's transfer is over, the
        // next host can open the device.
        if (console.TransferOver()) {
          end = Ends(Served::GoneAway, "switched off after the transfer");
        }
      }
    }
    // Handled commands are removed together after the loop, so the spans into the buffer stay
    // valid while it runs.
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(at));
    return end;
  }

  // Each round waits, takes in the host's commands, collects what the console has due and then
  // sends. The function is made anew for each appearance, so its halt, its report count and the
  // once-only reset start over.
  Served ServeConsole(SimulatedConsole& console) {
    UsbHidFunction function(options, fault);
    std::vector<std::uint8_t> chunk(RECEIVE_CHUNK);
    for (;;) {
      if (self.StopRequested()) {
        return Ends(Served::Stopped, "stopped");
      }
      if (self.TakeUnplug()) {
        unplugged = true;
        return Ends(Served::GoneAway, "unplugged");
      }
      pollfd fds[2] = {{socketFd, POLLIN, 0}, {self.WakePollFd(), POLLIN, 0}};
      // Sleeps until the console's next due time at the latest; the wake descriptor cuts the wait
      // short.
      if (::poll(fds, 2, PollTimeoutUntil(console.NextDue())) < 0 && errno != EINTR) {
        return Ends(Served::Stopped, "poll failed: " + SystemErrorText(errno));
      }
      // Left undrained, the descriptor would stay readable and each later poll would return at
      // once.
      if ((fds[1].revents & POLLIN) != 0) {
        self.DrainWake();
      }
      TellReset();
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t got = ::recv(socketFd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        // Zero means the peer closed its end. A read that would block or was interrupted is no
        // end, and the round goes on without data.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          return Ends(Served::GoneAway, "the host controller ended the connection");
        }
        if (got > 0) {
          received.insert(received.end(), chunk.begin(), chunk.begin() + got);
          if (const std::optional<Served> end = HandleReceived(function, console)) {
            // Answers written before the end, such as that to the unlink which closed the last
            // handle, still go out. The result does not matter, as the connection ends either way.
            SendAnswers();
            return *end;
          }
        }
      }
      const SimulatedConsole::Due due = console.TakeDue(SimClock::now());
      // Queue, flush, send is the order that lets a report due now leave in this same round.
      Queue(function, due.reports);
      function.Flush(answers);
      if (!SendAnswers()) {
        return Ends(Served::GoneAway, "the host controller stopped reading");
      }
      // Looked at after sending, so reports due together with the departure are tried first.
      if (due.goAway) {
        return Ends(Served::GoneAway, "unplugged itself");
      }
    }
  }

  std::string GoAway() {
    // Unplugged: the connection just ends, with the host's transfers pending, as a cable pulled.
    // Otherwise the port is detached as the console is switched off.
    bool detached = true;
    // The detach comes before the port is forgotten and the socket closed. Without a port there is
    // nothing to detach.
    if (!unplugged && port) {
      detached = vhci.Detach(*port);
    }
    CloseSocket();
    // With the connection gone a reset still waiting for the device ends at once.
    if (resetter.joinable()) {
      // Joining first makes the outcome final, so the call after it cannot miss it.
      resetter.join();
      TellReset();
    }
    port.reset();
    return "gone away from USB port " + portPath + " (" + why + ")" + (detached ? "" : ", detaching failed");
  }
};

namespace {

// Building a console here lets its constructor refuse bad options before the device exists. Output
// reports have no packet limit, since Out joins them from several packets.
SimOptions CheckedForUsb(SimOptions options) {
  const SimulatedConsole check(options);
  // A length of 65 leaves 64 bytes and passes, 66 is refused. A length of 0 wraps round to a huge
  // unsigned value and is refused too.
  if (options.inputReportByteLength - 1U > MAX_PACKET_BYTES) {
    throw std::invalid_argument("on USB an input report carries at most " + std::to_string(MAX_PACKET_BYTES) +
                                " bytes, its ID byte not counted");
  }
  return options;
}

}  // namespace

// The base is initialised first and holds the checked options by the time Impl takes its reference
// to them.
UsbipDevice::UsbipDevice(SimOptions options, UsbFault fault, std::filesystem::path vhciDirectory)
    : PolledConsoleLifecycle(CheckedForUsb(std::move(options))),
      m_impl(std::make_unique<Impl>(*this, fault, std::move(vhciDirectory))) {}

// Stopping has to happen here, while m_impl and the overrides still exist; in the base's
// destructor they would be gone.
UsbipDevice::~UsbipDevice() {
  Stop();
}

// A second call while started does nothing. The write check comes before polling starts, so a
// controller that cannot be used is an exception to the caller and not an event later.
void UsbipDevice::Start() {
  if (Started()) {
    return;
  }
  if (::access(m_impl->vhci.AttachFile().c_str(), W_OK) != 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot attach to " + m_impl->vhci.AttachFile().string() + " (module vhci-hcd)");
  }
  StartPolling();
}

std::optional<std::string> UsbipDevice::Appear(unsigned number) {
  return m_impl->Appear(number);
}

ConsoleLifecycle::Served UsbipDevice::Serve(SimulatedConsole& console) {
  return m_impl->ServeConsole(console);
}

std::string UsbipDevice::GoAway() {
  return m_impl->GoAway();
}

}  // namespace tessavo::sim::usbip
