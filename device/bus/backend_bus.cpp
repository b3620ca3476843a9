// SPDX-License-Identifier: MIT
// The virtual HID bus: a folder of Unix stream sockets, one per device (see docs/virtual-bus.md).
// Each handle is one connection; the device sends every input report on every connection, as the
// HID class drivers give each open handle its own copy.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "device/bus/bus_backend.h"
#include "device/bus/bus_connection.h"
#include "device/posix/backend_error.h"
#include "device/posix/handle_table.h"
#include "device/posix/lock_claim.h"
#include "os/posix/exclusive_lock.h"

namespace tessavo {
namespace {

using bus::HostConnection;

constexpr std::string_view LOCK_SUFFIX = ".lock";

// DIR/NAME.lock beside DIR/NAME.sock: the file an updater locks to have that console to itself.
std::string LockPathFor(const std::string& socketPath) {
  std::filesystem::path path(socketPath);
  path.replace_extension(LOCK_SUFFIX);
  return path.string();
}

bool InGroup(gid_t group) {
  if (group == getegid()) {
    return true;
  }
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// Whether the mode bits give this user what `owner` (the owner's bits) asks for, read as the system
// reads them for an ordinary user, also when running as root (which the system would let through),
// so that tests can model what is locked. The group's and others' bits are the same, shifted.
bool ModeAllows(const struct stat& status, mode_t owner) {
  mode_t needed = owner >> 6U;
  if (status.st_uid == geteuid()) {
    needed = owner;
  } else if (InGroup(status.st_gid)) {
    needed = owner >> 3U;
  }
  return (status.st_mode & needed) == needed;
}

// A device whose socket's mode bits give this user no read and write permission stands for a node
// this user may not open.
bool ModeAllowsReadWrite(const std::string& socketPath) {
  struct stat status {};
  if (stat(socketPath.c_str(), &status) != 0) {
    return true;  // connecting will say what is wrong
  }
  return ModeAllows(status, S_IRUSR | S_IWUSR);
}

// Why the bus folder cannot be listed, its bits read as the sockets' are; 0 when it can, and when it
// is not there at all (no console has been switched on yet).
int FolderError(const std::filesystem::path& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (!S_ISDIR(status.st_mode)) {
    return ENOTDIR;
  }
  return ModeAllows(status, S_IRUSR | S_IXUSR) ? 0 : EACCES;
}

// One open handle: the connection, and for a claimed one the locked file.
struct BusHandle {
  std::unique_ptr<HostConnection> connection;
  std::string socketPath;
  int lockFd = -1;

  ~BusHandle() {
    if (lockFd >= 0) {
      close(lockFd);
    }
  }
};

class BusBackend final : public HidBackend {
 public:
  explicit BusBackend(std::filesystem::path busDirectory) : m_directory(std::move(busDirectory)) {}

  std::vector<std::string> EnumerateInterfaces() override {
    std::vector<std::string> paths;
    m_failure.reset();
    if (const int code = FolderError(m_directory); code != 0) {
      RecordBackendError(code);
      m_failure = UnreadablePlace{
          .place = ListedPlace::BusFolder, .path = m_directory.string(), .error = LastBackendError()};
      return paths;
    }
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

  std::optional<UnreadablePlace> LastEnumerationFailure() override { return m_failure; }

  // Every connection can be read with a time-out and cancelled: the mode changes nothing here.
  HidHandle Open(const std::string& path, OpenMode /*mode*/) override {
    if (!ModeAllowsReadWrite(path)) {
      RecordBackendError(EACCES);
      return INVALID_HID_HANDLE;
    }
    std::unique_ptr<HostConnection> connection = HostConnection::Open(path);
    if (!connection) {
      return INVALID_HID_HANDLE;
    }
    auto entry = std::make_unique<BusHandle>();
    entry->connection = std::move(connection);
    entry->socketPath = path;
    return m_connections.Add(std::move(entry));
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
    const std::unique_ptr<HostConnection> connection = HostConnection::Open(path);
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

  // The lock file stays on the bus: only the lock on it counts, and that ends with the descriptor,
  // so neither a closed handle nor a killed updater leaves the console taken.
  ClaimOutcome Claim(HidHandle handle) override {
    BusHandle* entry = m_connections.Find(handle);
    if (entry == nullptr) {
      return ClaimOutcome::Failed;
    }
    if (entry->lockFd >= 0) {
      RecordBackendError(0);
      return ClaimOutcome::Claimed;
    }
    const int fd = open(LockPathFor(entry->socketPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      RecordErrno();
      return ClaimOutcome::Failed;
    }
    const ClaimOutcome outcome = ClaimByLock(fd);
    if (outcome == ClaimOutcome::Claimed) {
      entry->lockFd = fd;
    } else {
      close(fd);
    }
    return outcome;
  }

  // Without a lock file nobody ever claimed the console: false.
  bool ClaimedElsewhere(const std::string& path) override {
    return LockedByAnother(LockPathFor(path), O_RDWR);
  }

  bool Close(HidHandle handle) override { return m_connections.Close(handle); }

  HidError LastError() override { return LastBackendError(); }

 private:
  HostConnection* Find(HidHandle handle) {
    BusHandle* entry = m_connections.Find(handle);
    return entry == nullptr ? nullptr : entry->connection.get();
  }

  std::filesystem::path m_directory;
  std::optional<UnreadablePlace> m_failure;  // of the last enumeration
  HandleTable<BusHandle> m_connections;
};

}  // namespace

std::unique_ptr<HidBackend> MakeVirtualBusBackend(const std::filesystem::path& busDirectory) {
  return std::make_unique<BusBackend>(busDirectory);
}

}  // namespace tessavo
