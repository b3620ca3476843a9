// SPDX-License-Identifier: MIT
// Linux hidraw: one node per HID interface, /dev/hidrawN, listed in /sys/class/hidraw. The kernel
// gives no capability structure, so the report lengths come from parsing the report descriptor; and
// it strips the report ID byte of unnumbered input reports, which is put back here.

#include "device/hidraw/backend_hidraw.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

#include "device/hidraw/hidraw_uevent.h"
#include "device/hidraw/report_descriptor.h"
#include "device/platform_backend.h"
#include "device/posix/backend_error.h"
#include "device/posix/handle_table.h"
#include "device/posix/lock_claim.h"
#include "os/posix/exclusive_lock.h"
#include "os/posix/wake_fd.h"

namespace tessavo {
namespace {

constexpr std::string_view NODE_PREFIX = "hidraw";

// The number of "hidrawN", or nothing for any other name.
std::optional<unsigned> NodeNumber(std::string_view name) {
  if (!name.starts_with(NODE_PREFIX) || name.size() == NODE_PREFIX.size()) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(NODE_PREFIX.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return number;
}

int RemainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// A small sysfs file whole; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream stream(file);
  if (!stream) {
    return {};
  }
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

struct Node {
  int fd = -1;
  std::string path;
  std::unique_ptr<WakeFd> cancel;  // only on nodes opened for reading with a time-out
  int descriptorError = 0;         // errno of reading the report descriptor, 0 when it was read
  DescriptorParse descriptor;

  ~Node() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

void ReadDescriptor(Node& node) {
  int size = 0;
  if (ioctl(node.fd, HIDIOCGRDESCSIZE, &size) < 0) {
    node.descriptorError = errno;
    return;
  }
  hidraw_report_descriptor descriptor{};
  descriptor.size = static_cast<__u32>(std::clamp(size, 0, HID_MAX_DESCRIPTOR_SIZE));
  if (ioctl(node.fd, HIDIOCGRDESC, &descriptor) < 0) {
    node.descriptorError = errno;
    return;
  }
  node.descriptor = ParseReportDescriptor(std::span<const std::uint8_t>(descriptor.value, descriptor.size));
}

class HidrawBackend final : public HidBackend {
 public:
  HidrawBackend(std::filesystem::path sysClassHidraw, std::filesystem::path devDirectory)
      : m_sysClass(std::move(sysClassHidraw)), m_devDirectory(std::move(devDirectory)) {}

  std::vector<std::string> EnumerateInterfaces() override {
    std::vector<std::pair<unsigned, std::string>> nodes;
    m_failure.reset();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(m_sysClass, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      if (const auto number = NodeNumber(name)) {
        nodes.emplace_back(*number, name);
      }
    }
    // Without the list (no HID driver loaded) there is simply nothing plugged in.
    if (error && error != std::errc::no_such_file_or_directory) {
      return Failed(ListedPlace::HidrawList, m_sysClass, error.value());
    }
    if (const int code = NodesFolderError(); !nodes.empty() && code != 0) {
      return Failed(ListedPlace::HidrawNodes, m_devDirectory, code);
    }
    // By number, so that hidraw10 comes after hidraw9 as the kernel created them.
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> paths;
    paths.reserve(nodes.size());
    for (const auto& node : nodes) {
      paths.push_back((m_devDirectory / node.second).string());
    }
    RecordBackendError(0);
    return paths;
  }

  std::optional<UnreadablePlace> LastEnumerationFailure() override { return m_failure; }

  std::optional<HidAttributes> PeekAttributes(const std::string& path) override {
    const std::string name = std::filesystem::path(path).filename().string();
    if (!NodeNumber(name)) {
      return std::nullopt;
    }
    return ParseHidUevent(ReadText(m_sysClass / name / "device" / "uevent"));
  }

  HidIdentity Identify(const std::string& path) override {
    const std::string name = std::filesystem::path(path).filename().string();
    if (!NodeNumber(name)) {
      return {};
    }
    const std::filesystem::path device = m_sysClass / name / "device";
    const HidUeventNames names = ParseHidUeventNames(ReadText(device / "uevent"));
    HidIdentity identity{.productName = names.name, .serialNumber = names.uniq, .port = {}};
    // The HID device sits on a USB interface, which sits on the USB device that knows its port.
    std::error_code error;
    std::filesystem::path directory = std::filesystem::canonical(device, error);
    for (int level = 0; !error && level < 3 && directory.has_relative_path(); ++level) {
      directory = directory.parent_path();
      if (auto port = UsbPortPath(ReadText(directory / "busnum"), ReadText(directory / "devpath"))) {
        identity.port = std::move(*port);
        return identity;
      }
    }
    // Not on USB (a uhid or Bluetooth device): where the device says it is.
    identity.port = names.phys;
    return identity;
  }

  HidHandle Open(const std::string& path, OpenMode mode) override {
    // The overlapped node never blocks a read, so that only poll waits and a Cancel can end it.
    const int flags = O_RDWR | O_CLOEXEC | (mode == OpenMode::Overlapped ? O_NONBLOCK : 0);
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
      RecordErrno();
      return INVALID_HID_HANDLE;
    }
    auto node = std::make_unique<Node>();
    node->fd = fd;
    node->path = path;
    if (mode == OpenMode::Overlapped) {
      node->cancel = std::make_unique<WakeFd>();
      if (!node->cancel->Valid()) {
        RecordErrno();
        return INVALID_HID_HANDLE;
      }
    }
    ReadDescriptor(*node);
    const HidHandle handle = m_nodes.Add(std::move(node));
    RecordBackendError(0);
    return handle;
  }

  bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
    Node* node = Find(handle);
    if (node == nullptr) {
      return false;
    }
    if (const auto listed = PeekAttributes(node->path)) {
      attributes = *listed;
      RecordBackendError(0);
      return true;
    }
    // A node outside sysfs's listing (a symlink, say): the kernel still tells its ids.
    hidraw_devinfo info{};
    if (ioctl(node->fd, HIDIOCGRAWINFO, &info) < 0) {
      RecordErrno();
      return false;
    }
    attributes = {.vendorId = static_cast<std::uint16_t>(info.vendor),
                  .productId = static_cast<std::uint16_t>(info.product)};
    RecordBackendError(0);
    return true;
  }

  bool GetCaps(HidHandle handle, HidCaps& caps) override {
    Node* node = Find(handle);
    if (node == nullptr) {
      return false;
    }
    if (node->descriptorError != 0) {
      RecordBackendError(node->descriptorError);
      return false;
    }
    if (!node->descriptor.Ok()) {
      RecordBackendError(EBADMSG, DescribeDescriptorError(node->descriptor.error));
      return false;
    }
    caps = {.inputReportByteLength = node->descriptor.layout.inputReportByteLength,
            .outputReportByteLength = node->descriptor.layout.outputReportByteLength};
    RecordBackendError(0);
    return true;
  }

  // The report goes whole, report ID first: hidraw takes the 0 of an unnumbered report as "no ID".
  bool Write(HidHandle handle, std::span<const std::uint8_t> report) override {
    Node* node = Find(handle);
    if (node == nullptr) {
      return false;
    }
    for (;;) {
      const ssize_t written = write(node->fd, report.data(), report.size());
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written < 0) {
        RecordErrno();
        return false;
      }
      if (static_cast<std::size_t>(written) != report.size()) {
        RecordBackendError(EIO);
        return false;
      }
      RecordBackendError(0);
      return true;
    }
  }

  ReadOutcome Read(HidHandle handle, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                   std::size_t& received) override {
    received = 0;
    Node* node = Find(handle);
    if (node == nullptr || buffer.empty()) {
      return ReadOutcome::Gone;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      pollfd fds[2] = {{.fd = node->fd, .events = POLLIN, .revents = 0},
                       {.fd = node->cancel ? node->cancel->PollFd() : -1, .events = POLLIN, .revents = 0}};
      const int ready = poll(fds, 2, RemainingMilliseconds(deadline));
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      if (ready < 0) {
        RecordErrno();
        return ReadOutcome::Gone;
      }
      if (ready == 0) {
        RecordBackendError(ETIMEDOUT);
        return ReadOutcome::TimedOut;
      }
      if ((fds[1].revents & POLLIN) != 0 && node->cancel->Consume()) {
        RecordBackendError(ECANCELED);
        return ReadOutcome::Cancelled;
      }
      // An unplugged device hangs up its node; that is the end, not something to retry.
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        RecordBackendError(ENODEV);
        return ReadOutcome::Gone;
      }
      const ReadOutcome outcome = ReadReport(*node, buffer, received);
      if (outcome != ReadOutcome::TimedOut) {
        return outcome;
      }
    }
  }

  void Cancel(HidHandle handle) override {
    Node* node = Find(handle);
    if (node != nullptr && node->cancel) {
      node->cancel->Signal();
    }
  }

  // The lock belongs to this node's open file, so closing the node (or the process ending) frees it.
  ClaimOutcome Claim(HidHandle handle) override {
    Node* node = Find(handle);
    if (node == nullptr) {
      return ClaimOutcome::Failed;
    }
    return ClaimByLock(node->fd);
  }

  bool ClaimedElsewhere(const std::string& path) override { return LockedByAnother(path, O_RDWR); }

  bool Close(HidHandle handle) override { return m_nodes.Close(handle); }

  HidError LastError() override { return LastBackendError(); }

  // What this backend did: the capabilities come from the report descriptor read at open, and
  // reads wait on the node itself, with no event to create.
  const LogSteps& StepNames() const override {
    static const LogSteps steps{
        .caps = {"HIDIOCGRDESC (report descriptor): "},
        .readHandle = "open (read handle): ",
        .readEvent = {},
        .write = "write: ",
        .closeDevice = "close (device handle): ",
        .closeRead = "close (read handle): ",
    };
    return steps;
  }

 private:
  std::vector<std::string> Failed(ListedPlace place, const std::filesystem::path& path, int code) {
    RecordBackendError(code);
    m_failure = UnreadablePlace{.place = place, .path = path.string(), .error = LastBackendError()};
    return {};
  }

  // Why the nodes' folder cannot be entered to open one; 0 when it can.
  int NodesFolderError() const {
    struct stat status {};
    if (stat(m_devDirectory.c_str(), &status) != 0) {
      return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
      return ENOTDIR;
    }
    return access(m_devDirectory.c_str(), X_OK) == 0 ? 0 : errno;
  }

  // TimedOut here means "nothing after all" (a spurious wake-up): the caller polls again.
  static ReadOutcome ReadReport(Node& node, std::span<std::uint8_t> buffer, std::size_t& received) {
    const bool numbered = node.descriptor.Ok() && node.descriptor.layout.numberedReports;
    // Unnumbered reports arrive without their ID byte: read behind it and put the 0 back in front.
    const std::span<std::uint8_t> target = numbered ? buffer : buffer.subspan(1);
    const ssize_t count = read(node.fd, target.data(), target.size());
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return ReadOutcome::TimedOut;
    }
    if (count <= 0) {
      // ENODEV and EIO: the device was unplugged; anything else is as final.
      RecordBackendError(count == 0 ? ENODEV : errno);
      return ReadOutcome::Gone;
    }
    if (!numbered) {
      buffer[0] = 0;
    }
    received = static_cast<std::size_t>(count) + (numbered ? 0 : 1);
    RecordBackendError(0);
    return ReadOutcome::Report;
  }

  Node* Find(HidHandle handle) { return m_nodes.Find(handle); }

  std::filesystem::path m_sysClass;
  std::filesystem::path m_devDirectory;
  std::optional<UnreadablePlace> m_failure;  // of the last enumeration
  HandleTable<Node> m_nodes;
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidrawBackend(std::filesystem::path sysClassHidraw,
                                              std::filesystem::path devDirectory) {
  return std::make_unique<HidrawBackend>(std::move(sysClassHidraw), std::move(devDirectory));
}

std::unique_ptr<HidBackend> MakePlatformBackend() {
  return MakeHidrawBackend();
}

}  // namespace tessavo
