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

#include "os/posix/remaining_milliseconds.h"
#include "os/posix/system_error_text.h"
#include "sim/simulated_console.h"
#include "transfer/gcc_false_positive.h"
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
// The logical maximum is read as a signed number, so 255 in a single data byte would mean -1; the
// two-byte form carries it as 0x00FF.
constexpr std::uint8_t ITEM_LOGICAL_MAXIMUM_2 = 0x26;
constexpr std::uint8_t ITEM_REPORT_SIZE = 0x75;
constexpr std::uint8_t ITEM_REPORT_COUNT_1 = 0x95;
// The low two bits of a prefix give the length of its data: 0x95 is followed by one byte, 0x96 by
// two.
constexpr std::uint8_t ITEM_REPORT_COUNT_2 = 0x96;
constexpr std::uint8_t ITEM_INPUT = 0x81;
constexpr std::uint8_t ITEM_OUTPUT = 0x91;
constexpr std::uint8_t COLLECTION_APPLICATION = 0x01;
constexpr std::uint8_t MAIN_DATA_VARIABLE_ABSOLUTE = 0x02;

// GCC 12 sees the items inserted past the end of the grown descriptor (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN2("-Warray-bounds", "-Wstringop-overread")
void AppendReportCount(std::vector<std::uint8_t>& descriptor, std::size_t count) {
  if (count <= 0xFF) {
    descriptor.insert(descriptor.end(), {ITEM_REPORT_COUNT_1, static_cast<std::uint8_t>(count)});
    return;
  }
  descriptor.insert(descriptor.end(), {ITEM_REPORT_COUNT_2, static_cast<std::uint8_t>(count & 0xFFU),
                                       static_cast<std::uint8_t>(count >> 8U)});
}
TESSAVO_GCC_FALSE_POSITIVE_END

void CopyName(char* to, std::size_t capacity, const std::string& from) {
  const std::size_t count = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), count);
  to[count] = '\0';
}

// Hands the kernel one whole event per write. On false, errno holds the reason, and callers put it
// into their messages, so nothing that may change errno belongs between the two.
bool WriteEvent(int fd, const uhid_event& event) {
  for (;;) {
    const ssize_t written = ::write(fd, &event, sizeof event);
    if (written == static_cast<ssize_t>(sizeof event)) {
      return true;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A short write sets no errno; without this the caller would report whatever error an earlier
    // call left behind.
    if (written >= 0) {
      errno = EIO;
    }
    return false;
  }
}

// The wait until `due`, or without end when nothing is due.
int PollTimeout(std::optional<SimClock::time_point> due) {
  return due ? RemainingMilliseconds(*due) : -1;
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
  // A usage holds just for the next main item, so input and output each need their own. The page,
  // logical range and report size are global items: set once above, they still apply to the output
  // report.
  descriptor.insert(descriptor.end(), {ITEM_USAGE, 0x01, ITEM_INPUT, MAIN_DATA_VARIABLE_ABSOLUTE});
  AppendReportCount(descriptor, options.outputReportByteLength - 1U);
  descriptor.insert(descriptor.end(),
                    {ITEM_USAGE, 0x01, ITEM_OUTPUT, MAIN_DATA_VARIABLE_ABSOLUTE, ITEM_END_COLLECTION});
  return descriptor;
}

struct UhidDevice::Impl {
  Impl(UhidDevice& device, std::filesystem::path path)
      : self(device), options(device.Options()), uhidPath(std::move(path)) {}
  // Closes a file that was opened but not given back by GoAway or a failed Appear. ~UhidDevice
  // calls Stop before this runs.
  ~Impl() {
    if (uhidFd >= 0) {
      ::close(uhidFd);
    }
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  UhidDevice& self;
  const SimOptions& options;
  const std::filesystem::path uhidPath;
  // The uhid file of the console to come or being served: opened by Start for the first, the
  // thread's from then on.
  int uhidFd = -1;
  std::string why;  // why the console being served goes away

  void Emit(SimEventKind kind, std::string text) const { self.Emit(kind, std::move(text)); }

  bool Prepare() {
    // A fresh uhid file per console: events of the device just destroyed cannot reach the next.
    if (uhidFd < 0) {
      uhidFd = ::open(uhidPath.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (uhidFd < 0) {
      Emit(SimEventKind::GoneAway, "cannot open " + uhidPath.string() + ": " + SystemErrorText(errno));
      return false;
    }
    return true;
  }

  std::optional<std::string> Appear(unsigned number) {
    if (!Create(uhidFd)) {
      Emit(SimEventKind::GoneAway, "UHID_CREATE2 failed: " + SystemErrorText(errno));
      ::close(uhidFd);
      uhidFd = -1;
      return std::nullopt;
    }
    return "console " + std::to_string(number) + " appeared as a kernel HID device";
  }

  // Keeps the reason for GoAway, which quotes it in its text, and passes the outcome through so
  // that a return statement can do both.
  Served Ends(Served served, std::string reason) {
    why = std::move(reason);
    return served;
  }

  Served ServeConsole(SimulatedConsole& console) {
    for (;;) {
      if (self.StopRequested()) {
        return Ends(Served::Stopped, "stopped");
      }
      if (self.TakeUnplug()) {
        return Ends(Served::GoneAway, "unplugged");
      }
      pollfd fds[2] = {{uhidFd, POLLIN, 0}, {self.WakePollFd(), POLLIN, 0}};
      if (::poll(fds, 2, PollTimeout(console.NextDue())) < 0 && errno != EINTR) {
        return Ends(Served::Stopped, "poll failed: " + SystemErrorText(errno));
      }
      if ((fds[1].revents & POLLIN) != 0) {
        self.DrainWake();
      }
      if ((fds[0].revents & POLLIN) != 0 && HandleEvent(uhidFd, console)) {
        return Ends(Served::GoneAway, "switched off after the transfer");
      }
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        return Ends(Served::Stopped, "the uhid file failed");
      }
      const SimulatedConsole::Due due = console.TakeDue(SimClock::now());
      SendInput(uhidFd, due.reports);
      if (due.goAway) {
        return Ends(Served::GoneAway, "unplugged itself");
      }
    }
  }

  // Destroys the kernel device, then closes its file and resets uhidFd so that Prepare opens
  // another. A failed destroy is just mentioned in the text, since closing a uhid file also
  // removes its device.
  std::string GoAway() {
    uhid_event event{};
    event.type = UHID_DESTROY;
    const bool destroyed = WriteEvent(uhidFd, event);
    ::close(uhidFd);
    uhidFd = -1;
    return "gone away (" + why + ")" + (destroyed ? "" : ", UHID_DESTROY failed");
  }

  bool Create(int fd) const {
    const std::vector<std::uint8_t> descriptor = UhidReportDescriptor(options);
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& create = event.u.create2;
    CopyName(reinterpret_cast<char*>(create.name), sizeof create.name, options.productName);
    // Without a configured port the device is told apart by its name: "a-console" gives the
    // physical path "tessavo-sim/a-console".
    CopyName(reinterpret_cast<char*>(create.phys), sizeof create.phys,
             options.port.empty() ? "tessavo-sim/" + options.name : options.port);
    CopyName(reinterpret_cast<char*>(create.uniq), sizeof create.uniq, options.serialNumber);
    // The descriptor has at most 29 bytes, 23 fixed ones and two report counts of up to 3 each, so
    // it fits both this field and rd_data.
    create.rd_size = static_cast<std::uint16_t>(descriptor.size());
    create.bus = BUS_TYPE_USB;
    create.vendor = options.vendorId;
    create.product = options.productId;
    create.version = DEVICE_VERSION;
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    return WriteEvent(fd, event);
  }

  // One event from the kernel; true when the console is to go away now.
  bool HandleEvent(int fd, SimulatedConsole& console) {
    uhid_event event{};
    const ssize_t got = ::read(fd, &event, sizeof event);
    // The cast keeps the comparison signed, so a failed read (-1) is ignored like an event too
    // short to hold its type.
    if (got < static_cast<ssize_t>(sizeof event.type)) {
      return false;
    }
    switch (event.type) {
      // The kernel reports the first handle opened, not each one, so a second host joining
      // meanwhile causes no new greeting. The greeting is sent directly, without passing through
      // TakeDue.
      case UHID_OPEN:
        Emit(SimEventKind::Connected, "a host opened the device");
        SendInput(fd, console.Greeting());
        return false;
      case UHID_CLOSE:
        Emit(SimEventKind::Disconnected, "the last host handle was closed");
        // A host that closes in mid-transfer gets false here: the device stays and can be opened
        // again.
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
    // The reply must repeat the request's id, by which the kernel matches it to the waiting
    // caller, in the union member that belongs to its type.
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
    SimulatedConsole::Receipt receipt;
    if (report.size() == options.outputReportByteLength) {
      receipt = console.Receive(report, SimClock::now());
    } else {
      receipt.description = "an output report of " + std::to_string(output.size) + " bytes, " +
                            std::to_string(options.outputReportByteLength) + " expected: ignored";
    }
    self.UpdateRecord([&](SimRecord& record) { AddToRecord(record, received, receipt); });
    Emit(SimEventKind::Received, receipt.description);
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
        Emit(SimEventKind::Sent, "UHID_INPUT2 failed: " + SystemErrorText(errno));
        return;
      }
    }
    const std::uint8_t status = reports.back()[STATUS_OFFSET];
    Emit(SimEventKind::Sent,
         std::to_string(reports.size()) + " input report(s), the last with status " + std::to_string(status));
  }
};

namespace {

// The console checks the lower bounds; uhid carries at most UHID_DATA_MAX bytes per report, and an
// output report reaches it with its report ID byte.
SimOptions CheckedForUhid(SimOptions options) {
  // Built just for its constructor, which throws when a length is too short to carry a status.
  const SimulatedConsole check(options);
  // The limits differ by one: with UHID_DATA_MAX at 4096, an input report may have 4097 bytes
  // because its ID byte is not sent, an output report 4096.
  if (options.inputReportByteLength - 1U > UHID_DATA_MAX || options.outputReportByteLength > UHID_DATA_MAX) {
    throw std::invalid_argument("a kernel HID device carries reports of at most " +
                                std::to_string(UHID_DATA_MAX) + " bytes");
  }
  return options;
}

}  // namespace

// The options are checked before the base class receives them. Impl comes after the base because
// its constructor already calls Options().
UhidDevice::UhidDevice(SimOptions options, std::filesystem::path uhidPath)
    : PolledConsoleLifecycle(CheckedForUhid(std::move(options))),
      m_impl(std::make_unique<Impl>(*this, std::move(uhidPath))) {}

UhidDevice::~UhidDevice() {
  // Must happen here, not in the base destructor: the lifecycle's thread calls this class's
  // overrides and uses m_impl, and both are still intact at this point.
  Stop();
}

void UhidDevice::Start() {
  if (Started()) {
    return;
  }
  // Opened before the thread starts, so the caller gets the error as an exception and uhidFd needs
  // no lock: from StartPolling on it belongs to the thread.
  m_impl->uhidFd = ::open(m_impl->uhidPath.c_str(), O_RDWR | O_CLOEXEC);
  if (m_impl->uhidFd < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + m_impl->uhidPath.string());
  }
  StartPolling();
}

bool UhidDevice::Prepare(unsigned /*number*/) {
  return m_impl->Prepare();
}

std::optional<std::string> UhidDevice::Appear(unsigned number) {
  return m_impl->Appear(number);
}

ConsoleLifecycle::Served UhidDevice::Serve(SimulatedConsole& console) {
  return m_impl->ServeConsole(console);
}

std::string UhidDevice::GoAway() {
  return m_impl->GoAway();
}

}  // namespace tessavo::sim
