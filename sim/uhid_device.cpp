// SPDX-License-Identifier: MIT
#include "sim/uhid_device.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "device/posix/wake_fd.h"
#include "sim/simulated_console.h"
#include "transfer/wire_format.h"

namespace tessavo::sim {
namespace {

// The bus type in the kernel's HID id (BUS_USB in linux/input.h): the host looks for a USB device.
constexpr std::uint16_t BUS_TYPE_USB = 0x03;
constexpr std::uint32_t DEVICE_VERSION = 0x0100;

// Short items of the report descriptor, each a prefix byte followed by its data.
constexpr std::uint8_t ITEM_USAGE_PAGE_2 = 0x06;
constexpr std::uint8_t ITEM_USAGE = 0x09;
constexpr std::uint8_t ITEM_COLLECTION = 0xA1;
constexpr std::uint8_t ITEM_END_COLLECTION = 0xC0;
constexpr std::uint8_t ITEM_LOGICAL_MINIMUM = 0x15;
constexpr std::uint8_t ITEM_LOGICAL_MAXIMUM_2 = 0x26;
constexpr std::uint8_t ITEM_REPORT_SIZE = 0x75;
constexpr std::uint8_t ITEM_REPORT_COUNT_1 = 0x95;
constexpr std::uint8_t ITEM_REPORT_COUNT_2 = 0x96;
constexpr std::uint8_t ITEM_INPUT = 0x81;
constexpr std::uint8_t ITEM_OUTPUT = 0x91;
constexpr std::uint8_t COLLECTION_APPLICATION = 0x01;
constexpr std::uint8_t MAIN_DATA_VARIABLE_ABSOLUTE = 0x02;

void AppendReportCount(std::vector<std::uint8_t>& descriptor, std::size_t count) {
  if (count <= 0xFF) {
    descriptor.insert(descriptor.end(), {ITEM_REPORT_COUNT_1, static_cast<std::uint8_t>(count)});
    return;
  }
  descriptor.insert(descriptor.end(), {ITEM_REPORT_COUNT_2, static_cast<std::uint8_t>(count & 0xFFU),
                                       static_cast<std::uint8_t>(count >> 8U)});
}

std::string SystemMessage(int error) {
  return std::generic_category().message(error);
}

void CopyName(char* to, std::size_t capacity, const std::string& from) {
  const std::size_t count = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), count);
  to[count] = '\0';
}

bool WriteEvent(int fd, const uhid_event& event) {
  for (;;) {
    const ssize_t written = ::write(fd, &event, sizeof event);
    if (written == static_cast<ssize_t>(sizeof event)) {
      return true;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written >= 0) {
      errno = EIO;
    }
    return false;
  }
}

// The wait until `due`, rounded up so that the console is never woken a little early and then spins.
int PollTimeout(std::optional<SimClock::time_point> due) {
  if (!due) {
    return -1;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - SimClock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000));
}

}  // namespace

std::vector<std::uint8_t> UhidReportDescriptor(const SimOptions& options) {
  // clang-format off
  std::vector<std::uint8_t> descriptor = {
      ITEM_USAGE_PAGE_2, 0x00, 0xFF,  // vendor-defined page 0xFF00
      ITEM_USAGE, 0x01,
      ITEM_COLLECTION, COLLECTION_APPLICATION,
      ITEM_LOGICAL_MINIMUM, 0x00,
      ITEM_LOGICAL_MAXIMUM_2, 0xFF, 0x00,
      ITEM_REPORT_SIZE, 8,
  };
  // clang-format on
  AppendReportCount(descriptor, options.inputReportByteLength - 1U);
  descriptor.insert(descriptor.end(), {ITEM_USAGE, 0x01, ITEM_INPUT, MAIN_DATA_VARIABLE_ABSOLUTE});
  AppendReportCount(descriptor, options.outputReportByteLength - 1U);
  descriptor.insert(descriptor.end(),
                    {ITEM_USAGE, 0x01, ITEM_OUTPUT, MAIN_DATA_VARIABLE_ABSOLUTE, ITEM_END_COLLECTION});
  return descriptor;
}

struct UhidDevice::Impl {
  enum class End : std::uint8_t { GoneAway, Stopped };

  SimOptions options;
  std::filesystem::path uhidPath;
  SimEventLog log;
  std::thread thread;
  int firstFd = -1;              // opened by Start for the first console; the thread owns it from then on
  std::unique_ptr<WakeFd> wake;  // Stop and Unplug signal it; there while the thread runs
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> unplugRequested{false};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // Guarded by mutex:
  SimRecord record;
  bool present = false;
  bool done = false;

  void Emit(SimEventKind kind, std::string text) const {
    if (log) {
      log(SimEvent{kind, std::move(text)});
    }
  }

  void Wake() const { wake->Signal(); }
  void DrainWake() const { wake->Consume(); }

  // Sleeps for `delay` unless stopped first (false).
  bool Delay(std::chrono::milliseconds delay) {
    const auto until = SimClock::now() + delay;
    while (!stopRequested) {
      const int timeout = PollTimeout(until);
      if (timeout == 0) {
        return true;
      }
      pollfd woken{wake->PollFd(), POLLIN, 0};
      if (::poll(&woken, 1, timeout) > 0) {
        DrainWake();
      }
    }
    return false;
  }

  void Serve() {
    const unsigned consoles = std::max(1U, options.consoles);
    int fd = std::exchange(firstFd, -1);
    for (unsigned number = 1; number <= consoles && !stopRequested; ++number) {
      // A fresh uhid file per console: events of the device just destroyed cannot reach the next.
      if (fd < 0) {
        fd = ::open(uhidPath.c_str(), O_RDWR | O_CLOEXEC);
      }
      if (fd < 0) {
        Emit(SimEventKind::GoneAway, "cannot open " + uhidPath.string() + ": " + SystemMessage(errno));
        break;
      }
      const bool appear = Delay(options.appearDelay);
      unplugRequested = false;  // an unplug while absent changes nothing
      const End end = appear ? ServeConsole(fd, number) : End::Stopped;
      ::close(fd);
      fd = -1;
      if (end == End::Stopped) {
        break;
      }
    }
    {
      const std::lock_guard lock(mutex);
      present = false;
      done = true;
    }
    changed.notify_all();
    Emit(SimEventKind::Done, "gone for the last time");
  }

  End ServeConsole(int fd, unsigned number) {
    if (!Create(fd)) {
      Emit(SimEventKind::GoneAway, "UHID_CREATE2 failed: " + SystemMessage(errno));
      return End::Stopped;
    }
    {
      const std::lock_guard lock(mutex);
      present = true;
      ++record.consolesServed;
      record.transferFinished = false;
    }
    changed.notify_all();
    Emit(SimEventKind::Appeared, "console " + std::to_string(number) + " appeared as a kernel HID device");

    SimulatedConsole console(OptionsForConsole(options, number));
    for (;;) {
      if (stopRequested) {
        GoAway(fd, "stopped");
        return End::Stopped;
      }
      if (unplugRequested.exchange(false)) {
        GoAway(fd, "unplugged");
        return End::GoneAway;
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake->PollFd(), POLLIN, 0}};
      if (::poll(fds, 2, PollTimeout(console.NextDue())) < 0 && errno != EINTR) {
        GoAway(fd, "poll failed: " + SystemMessage(errno));
        return End::Stopped;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        DrainWake();
      }
      if ((fds[0].revents & POLLIN) != 0 && HandleEvent(fd, console)) {
        GoAway(fd, "switched off after the transfer");
        return End::GoneAway;
      }
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        GoAway(fd, "the uhid file failed");
        return End::Stopped;
      }
      const SimulatedConsole::Due due = console.TakeDue(SimClock::now());
      SendInput(fd, due.reports);
      if (due.goAway) {
        GoAway(fd, "unplugged itself");
        return End::GoneAway;
      }
    }
  }

  bool Create(int fd) const {
    const std::vector<std::uint8_t> descriptor = UhidReportDescriptor(options);
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& create = event.u.create2;
    CopyName(reinterpret_cast<char*>(create.name), sizeof create.name, options.productName);
    CopyName(reinterpret_cast<char*>(create.phys), sizeof create.phys,
             options.port.empty() ? "tessavo-sim/" + options.name : options.port);
    CopyName(reinterpret_cast<char*>(create.uniq), sizeof create.uniq, options.serialNumber);
    create.rd_size = static_cast<std::uint16_t>(descriptor.size());
    create.bus = BUS_TYPE_USB;
    create.vendor = options.vendorId;
    create.product = options.productId;
    create.version = DEVICE_VERSION;
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    return WriteEvent(fd, event);
  }

  void GoAway(int fd, const std::string& why) {
    uhid_event event{};
    event.type = UHID_DESTROY;
    const bool destroyed = WriteEvent(fd, event);
    {
      const std::lock_guard lock(mutex);
      present = false;
    }
    changed.notify_all();
    Emit(SimEventKind::GoneAway, "gone away (" + why + ")" + (destroyed ? "" : ", UHID_DESTROY failed"));
  }

  // One event from the kernel; true when the console is to go away now.
  bool HandleEvent(int fd, SimulatedConsole& console) {
    uhid_event event{};
    const ssize_t got = ::read(fd, &event, sizeof event);
    if (got < static_cast<ssize_t>(sizeof event.type)) {
      return false;
    }
    switch (event.type) {
      case UHID_OPEN:
        Emit(SimEventKind::Connected, "a host opened the device");
        SendInput(fd, console.Greeting());
        return false;
      case UHID_CLOSE:
        Emit(SimEventKind::Disconnected, "the last host handle was closed");
        return console.TransferOver();
      case UHID_OUTPUT:
        ReceiveOutput(event.u.output, console);
        return false;
      case UHID_GET_REPORT:
        Refuse(fd, UHID_GET_REPORT_REPLY, event.u.get_report.id);
        return false;
      case UHID_SET_REPORT:
        Refuse(fd, UHID_SET_REPORT_REPLY, event.u.set_report.id);
        return false;
      default:
        return false;  // UHID_START, UHID_STOP: nothing to do
    }
  }

  // The console has no feature reports; an answer at once spares the host the kernel's time-out.
  static void Refuse(int fd, std::uint32_t replyType, std::uint32_t id) {
    uhid_event reply{};
    reply.type = replyType;
    if (replyType == UHID_GET_REPORT_REPLY) {
      reply.u.get_report_reply.id = id;
      reply.u.get_report_reply.err = EIO;
    } else {
      reply.u.set_report_reply.id = id;
      reply.u.set_report_reply.err = EIO;
    }
    WriteEvent(fd, reply);
  }

  void ReceiveOutput(const uhid_output_req& output, SimulatedConsole& console) {
    if (output.rtype != UHID_OUTPUT_REPORT) {
      return;
    }
    const std::size_t size = std::min<std::size_t>(output.size, UHID_DATA_MAX);
    std::vector<std::uint8_t> received(output.data, output.data + size);
    // hidraw hands an unnumbered report on as the host wrote it, report ID byte first; a kernel
    // that took the byte away would deliver one byte less, which is put back for the console. The
    // record keeps what arrived.
    std::vector<std::uint8_t> report = received;
    if (report.size() + 1 == options.outputReportByteLength) {
      report.insert(report.begin(), 0);
    }
    std::string description;
    std::vector<std::string> lines;
    bool finished = false;
    if (report.size() == options.outputReportByteLength) {
      SimulatedConsole::Receipt receipt = console.Receive(report, SimClock::now());
      lines = std::move(receipt.acceptedLines);
      description = std::move(receipt.description);
      finished = console.Finished();
    } else {
      description = "an output report of " + std::to_string(output.size) + " bytes, " +
                    std::to_string(options.outputReportByteLength) + " expected: ignored";
    }
    {
      const std::lock_guard lock(mutex);
      record.outputReports.push_back(std::move(received));
      record.acceptedLines.insert(record.acceptedLines.end(), std::make_move_iterator(lines.begin()),
                                  std::make_move_iterator(lines.end()));
      if (finished && !record.transferFinished) {
        ++record.consolesFinished;
        record.transferFinished = true;
      }
    }
    Emit(SimEventKind::Received, description);
  }

  void SendInput(int fd, const std::vector<InputReportBytes>& reports) const {
    if (reports.empty()) {
      return;
    }
    for (const InputReportBytes& report : reports) {
      // An unnumbered input report's data is the report without its ID byte.
      uhid_event event{};
      event.type = UHID_INPUT2;
      const std::size_t size = std::min<std::size_t>(report.size() - 1, UHID_DATA_MAX);
      event.u.input2.size = static_cast<std::uint16_t>(size);
      std::copy_n(report.begin() + 1, size, event.u.input2.data);
      if (!WriteEvent(fd, event)) {
        Emit(SimEventKind::Sent, "UHID_INPUT2 failed: " + SystemMessage(errno));
        return;
      }
    }
    const std::uint8_t status = reports.back()[STATUS_OFFSET];
    Emit(SimEventKind::Sent,
         std::to_string(reports.size()) + " input report(s), the last with status " + std::to_string(status));
  }
};

UhidDevice::UhidDevice(SimOptions options, std::filesystem::path uhidPath)
    : m_impl(std::make_unique<Impl>()) {
  // The console checks the lower bounds; uhid carries at most UHID_DATA_MAX bytes per report, and
  // an output report reaches it with its report ID byte.
  SimulatedConsole check(options);
  if (options.inputReportByteLength - 1U > UHID_DATA_MAX || options.outputReportByteLength > UHID_DATA_MAX) {
    throw std::invalid_argument("a kernel HID device carries reports of at most " +
                                std::to_string(UHID_DATA_MAX) + " bytes");
  }
  m_impl->options = std::move(options);
  m_impl->uhidPath = std::move(uhidPath);
}

UhidDevice::~UhidDevice() {
  Stop();
}

void UhidDevice::SetEventLog(SimEventLog log) {
  m_impl->log = std::move(log);
}

void UhidDevice::Start() {
  if (m_impl->thread.joinable()) {
    return;
  }
  const int fd = ::open(m_impl->uhidPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + m_impl->uhidPath.string());
  }
  auto wake = std::make_unique<WakeFd>();
  if (!wake->Valid()) {
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "wake-up descriptor");
  }
  m_impl->firstFd = fd;
  m_impl->wake = std::move(wake);
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->Serve(); });
}

void UhidDevice::Stop() {
  // Stop sequence: set the flag, wake the thread out of its poll, join it.
  if (!m_impl->thread.joinable()) {
    return;
  }
  m_impl->stopRequested = true;
  m_impl->Wake();
  m_impl->thread.join();
  m_impl->wake.reset();
}

void UhidDevice::Unplug() {
  if (!m_impl->thread.joinable()) {
    return;
  }
  m_impl->unplugRequested = true;
  m_impl->Wake();
}

bool UhidDevice::Present() const {
  const std::lock_guard lock(m_impl->mutex);
  return m_impl->present;
}

bool UhidDevice::WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_impl->mutex);
  m_impl->changed.wait_for(lock, timeout,
                           [&] { return m_impl->record.consolesServed >= number || m_impl->done; });
  return m_impl->record.consolesServed >= number;
}

SimRecord UhidDevice::Record() const {
  const std::lock_guard lock(m_impl->mutex);
  return m_impl->record;
}

bool UhidDevice::WaitUntilDone(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_impl->mutex);
  return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->done; });
}

}  // namespace tessavo::sim
