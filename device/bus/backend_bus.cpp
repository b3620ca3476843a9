// SPDX-License-Identifier: MIT
// The virtual HID bus: a folder of Unix stream sockets, one per device (see docs/virtual-bus.md).
// Each handle is one connection; the device sends every input report on every connection, as the
// HID class drivers give each open handle its own copy.

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "device/bus/bus_backend.h"
#include "device/bus/bus_connection.h"
#include "device/posix/backend_error.h"
#include "device/posix/handle_table.h"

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
    return m_connections.Add(std::move(connection));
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

  // The description is all the bus tells, and connecting is all it takes to hear it.
  HidIdentity Identify(const std::string& path) override {
    const std::unique_ptr<HostConnection> connection =
        HostConnection::Open(path, HostConnection::Cancellation::None);
    if (!connection) {
      return {};
    }
    const bus::Description& description = connection->Info();
    return {.productName = description.productName,
            .serialNumber = description.serialNumber,
            .port = description.port};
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

  bool Close(HidHandle handle) override { return m_connections.Close(handle); }

  HidError LastError() override { return LastBackendError(); }

 private:
  HostConnection* Find(HidHandle handle) { return m_connections.Find(handle); }

  std::filesystem::path m_directory;
  HandleTable<HostConnection> m_connections;
};

}  // namespace

std::unique_ptr<HidBackend> MakeVirtualBusBackend(const std::filesystem::path& busDirectory) {
  return std::make_unique<BusBackend>(busDirectory);
}

}  // namespace tessavo
