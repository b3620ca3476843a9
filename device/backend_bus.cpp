// The virtual HID bus: a folder of Unix stream sockets, one per device (see docs/virtual-bus.md).
// Each handle is one connection; the device sends every input report on every connection, as the
// HID class drivers give each open handle its own copy.

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>

#include "device/backend_error.h"
#include "device/backends.h"
#include "device/bus_connection.h"

namespace tessavo {
namespace {

using bus::HostConnection;

class BusBackend final : public HidBackend {
 public:
  explicit BusBackend(std::filesystem::path busDirectory) : m_directory(std::move(busDirectory)) {}

  std::vector<std::string> EnumerateInterfaces() override {
    std::vector<std::string> paths;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(m_directory, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::filesystem::path& path = entry->path();
      std::error_code statusError;
      if (path.extension() == bus::SOCKET_SUFFIX && entry->is_socket(statusError)) {
        paths.push_back(path.string());
      }
    }
    // The bus's enumeration order is the order of the socket names.
    std::sort(paths.begin(), paths.end());
    RecordBackendError(0);
    return paths;
  }

  HidHandle Open(const std::string& path, OpenMode mode) override {
    const auto cancellation = mode == OpenMode::Overlapped ? HostConnection::Cancellation::Allowed
                                                           : HostConnection::Cancellation::None;
    std::unique_ptr<HostConnection> connection = HostConnection::Open(path, cancellation);
    if (!connection) {
      return INVALID_HID_HANDLE;
    }
    std::lock_guard lock(m_mutex);
    const HidHandle handle = m_nextHandle++;
    m_connections.emplace(handle, std::move(connection));
    return handle;
  }

  bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
    HostConnection* connection = Find(handle);
    if (connection == nullptr) {
      return false;
    }
    attributes = {.vendorId = connection->Info().vendorId, .productId = connection->Info().productId};
    RecordBackendError(0);
    return true;
  }

  bool GetCaps(HidHandle handle, HidCaps& caps) override {
    HostConnection* connection = Find(handle);
    if (connection == nullptr) {
      return false;
    }
    caps = {.inputReportByteLength = connection->Info().inputReportByteLength,
            .outputReportByteLength = connection->Info().outputReportByteLength};
    RecordBackendError(0);
    return true;
  }

  bool Write(HidHandle handle, std::span<const std::uint8_t> report) override {
    HostConnection* connection = Find(handle);
    return connection != nullptr && connection->WriteOutput(report);
  }

  ReadOutcome Read(HidHandle handle, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                   std::size_t& received) override {
    received = 0;
    HostConnection* connection = Find(handle);
    if (connection == nullptr) {
      return ReadOutcome::Gone;
    }
    return connection->ReadInput(buffer, timeout, received);
  }

  void Cancel(HidHandle handle) override {
    if (HostConnection* connection = Find(handle)) {
      connection->Cancel();
    }
  }

  bool Close(HidHandle handle) override {
    std::lock_guard lock(m_mutex);
    if (m_connections.erase(handle) == 0) {
      RecordBackendError(EBADF);
      return false;
    }
    RecordBackendError(0);
    return true;
  }

  HidError LastError() override { return LastBackendError(); }

 private:
  // The connection stays where it is until Close, and the device layer never closes a handle that
  // the other thread is using, so the pointer outlives the call that looked it up.
  HostConnection* Find(HidHandle handle) {
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(handle);
    if (found == m_connections.end()) {
      RecordBackendError(EBADF);
      return nullptr;
    }
    return found->second.get();
  }

  std::filesystem::path m_directory;
  std::mutex
      m_mutex;  // guards m_connections and m_nextHandle (Open and Close on the UI thread, Read elsewhere)
  std::map<HidHandle, std::unique_ptr<HostConnection>> m_connections;
  HidHandle m_nextHandle = 1;
};

}  // namespace

std::unique_ptr<HidBackend> MakeVirtualBusBackend(const std::filesystem::path& busDirectory) {
  return std::make_unique<BusBackend>(busDirectory);
}

}  // namespace tessavo
