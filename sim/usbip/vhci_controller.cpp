// SPDX-License-Identifier: MIT
#include "sim/usbip/vhci_controller.h"
#include "os/posix/system_error_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tessavo::sim::usbip {
namespace {

// The speed the attach file takes for a full-speed device (the kernel's USB_SPEED_FULL).
constexpr unsigned SPEED_FULL = 2;
// The remote bus and device number the connection names; any will do, the kernel only repeats it.
constexpr std::uint32_t DEVICE_ID = (1U << 16U) | 2U;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  std::string read = text.str();
  while (!read.empty() && (read.back() == '\n' || read.back() == ' ')) {
    read.pop_back();
  }
  return read;
}

// A sysfs attribute is written in one write; its errno is the kernel's answer.
bool WriteAttribute(const std::filesystem::path& path, const std::string& value) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const ssize_t written = ::write(fd, value.data(), value.size());
  const int error = errno;
  ::close(fd);
  errno = error;
  return written == static_cast<ssize_t>(value.size());
}

}  // namespace

// The root hub's bus: the controller's USB 2 bus is the one of 480 Mbit/s.
std::optional<unsigned> VhciController::HighSpeedBus() const {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(m_directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("usb", 0) != 0 || ReadText(entry.path() / "speed") != "480") {
      continue;
    }
    const unsigned long bus = std::strtoul(name.c_str() + 3, nullptr, 10);
    if (bus > 0) {
      return static_cast<unsigned>(bus);
    }
  }
  return std::nullopt;
}

std::optional<VhciController::Attached> VhciController::AttachFullSpeed(int socketFd,
                                                                        std::string& why) const {
  const std::optional<VhciPort> free = FreeHighSpeedPort(ReadText(m_directory / "status"));
  if (!free) {
    why = "no free port on " + m_directory.string();
    return std::nullopt;
  }
  const std::string attach = std::to_string(free->port) + " " + std::to_string(socketFd) + " " +
                             std::to_string(DEVICE_ID) + " " + std::to_string(SPEED_FULL);
  if (!WriteAttribute(AttachFile(), attach)) {
    why = "attaching to " + AttachFile().string() + " failed: " + SystemErrorText(errno);
    return std::nullopt;
  }
  const std::optional<unsigned> bus = HighSpeedBus();
  return Attached{.port = *free,
                  .usbPort = bus ? std::to_string(*bus) + "-" + std::to_string(free->hubPort)
                                 : "vhci port " + std::to_string(free->port)};
}

bool VhciController::Detach(const VhciPort& port) const {
  return WriteAttribute(m_directory / "detach", std::to_string(port.port));
}

std::string VhciController::DeviceNode(const std::string& usbPort) const {
  const std::filesystem::path device = m_directory / ("usb" + usbPort.substr(0, usbPort.find('-'))) / usbPort;
  const std::string busnum = ReadText(device / "busnum");
  const std::string devnum = ReadText(device / "devnum");
  if (busnum.empty() || devnum.empty()) {
    return {};
  }
  char node[64];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03lu/%03lu", std::strtoul(busnum.c_str(), nullptr, 10),
                std::strtoul(devnum.c_str(), nullptr, 10));
  return node;
}

}  // namespace tessavo::sim::usbip
