// SPDX-License-Identifier: MIT
#include "device/win32/backend_win32.h"

#include <windows.h>

#include <setupapi.h>

// mingw's HID headers declare C functions without a C++ guard of their own; hidsdi.h brings
// hidusage.h and hidpi.h in the order they need.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/backends.h"

namespace tessavo {
namespace {

// The error code of this thread's last backend call, taken right after the call, so that whatever the
// device layer does before it asks (allocating, logging) cannot change it.
thread_local DWORD t_lastError = ERROR_SUCCESS;

void KeepLastError() {
  t_lastError = GetLastError();
}

HANDLE ToHandle(HidHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

HidHandle FromHandle(HANDLE handle) {
  return reinterpret_cast<HidHandle>(handle);
}

std::string SystemMessage(DWORD code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  std::string message;
  if (length != 0 && buffer != nullptr) {
    message.assign(buffer, length);
  }
  LocalFree(buffer);
  // The system's texts end with CR LF.
  while (!message.empty() && std::strchr(" \t\r\n", message.back()) != nullptr) {
    message.pop_back();
  }
  return message;
}

// The name of the mutex that stands for one console: in the session's Local\ scope, from the device
// path as the system compares it (without regard to case). A path may be longer than an object name
// and may hold backslashes, which a name may not, so the name carries a hash of the path.
std::string ClaimName(const std::string& devicePath) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a, 64 bits
  for (const char c : devicePath) {
    const auto lower = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash = (hash ^ lower) * 1099511628211ULL;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Local\\TessavoUpdater-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

class DeviceInfoSet {
 public:
  explicit DeviceInfoSet(const GUID& interfaceClass)
      : m_set(
            SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
  ~DeviceInfoSet() {
    if (Valid()) {
      SetupDiDestroyDeviceInfoList(m_set);
    }
  }
  DeviceInfoSet(const DeviceInfoSet&) = delete;
  DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

  bool Valid() const { return m_set != INVALID_HANDLE_VALUE; }
  HDEVINFO Get() const { return m_set; }

 private:
  HDEVINFO m_set;
};

// The DevicePath of one interface: a size query, then the detail block of that size.
bool InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData, std::string& path) {
  DWORD required = 0;
  SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &required, nullptr);
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    return false;
  }
  // DWORD elements keep the block aligned for the structure's cbSize.
  std::vector<DWORD> block((required + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
  // The structure's own size (5 in the 32-bit build, 8 in the 64-bit one), not the block's.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  if (!SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, required, nullptr, nullptr)) {
    return false;
  }
  path = detail->DevicePath;
  return true;
}

class Win32Backend final : public HidBackend {
 public:
  Win32Backend() : m_cancelEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32Backend() override {
    if (m_readEvent != nullptr) {
      CloseHandle(m_readEvent);
    }
    if (m_cancelEvent != nullptr) {
      CloseHandle(m_cancelEvent);
    }
  }
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  std::vector<std::string> EnumerateInterfaces() override {
    GUID hidGuid;
    HidD_GetHidGuid(&hidGuid);
    std::vector<std::string> paths;
    const DeviceInfoSet set(hidGuid);
    if (!set.Valid()) {
      KeepLastError();
      return paths;
    }
    for (DWORD index = 0;; ++index) {
      SP_DEVICE_INTERFACE_DATA interfaceData{};
      interfaceData.cbSize = sizeof(interfaceData);
      if (!SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &hidGuid, index, &interfaceData)) {
        break;  // past the last interface
      }
      std::string path;
      if (InterfacePath(set.Get(), interfaceData, path)) {
        paths.push_back(std::move(path));
      }
    }
    return paths;
  }

  HidHandle Open(const std::string& path, OpenMode mode) override {
    const DWORD flags = mode == OpenMode::Overlapped ? FILE_FLAG_OVERLAPPED : 0;
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
    KeepLastError();
    if (handle == INVALID_HANDLE_VALUE) {
      return INVALID_HID_HANDLE;
    }
    if (mode == OpenMode::Synchronous) {
      std::lock_guard lock(m_claimsMutex);
      m_paths[FromHandle(handle)] = path;
    }
    return FromHandle(handle);
  }

  // The mutex exists while some updater holds a handle on it: whoever creates it has the console,
  // whoever finds it already there does not. Handles close with the process, so a claim never
  // outlives its updater.
  ClaimOutcome Claim(HidHandle handle) override {
    std::lock_guard lock(m_claimsMutex);
    const auto path = m_paths.find(handle);
    if (path == m_paths.end()) {
      t_lastError = ERROR_INVALID_HANDLE;
      return ClaimOutcome::Failed;
    }
    if (m_claims.count(handle) != 0) {
      t_lastError = ERROR_SUCCESS;
      return ClaimOutcome::Claimed;
    }
    const HANDLE claim = CreateMutexA(nullptr, FALSE, ClaimName(path->second).c_str());
    KeepLastError();
    if (claim == nullptr) {
      return ClaimOutcome::Failed;
    }
    if (t_lastError == ERROR_ALREADY_EXISTS) {
      CloseHandle(claim);
      return ClaimOutcome::InUse;
    }
    m_claims[handle] = claim;
    return ClaimOutcome::Claimed;
  }

  bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
    HIDD_ATTRIBUTES hidAttributes{};
    hidAttributes.Size = sizeof(hidAttributes);
    const bool ok = HidD_GetAttributes(ToHandle(handle), &hidAttributes) != FALSE;
    KeepLastError();
    if (ok) {
      attributes.vendorId = hidAttributes.VendorID;
      attributes.productId = hidAttributes.ProductID;
    }
    return ok;
  }

  bool GetCaps(HidHandle handle, HidCaps& caps) override {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(ToHandle(handle), &preparsed)) {
      KeepLastError();
      return false;
    }
    HIDP_CAPS hidCaps{};
    const bool ok = HidP_GetCaps(preparsed, &hidCaps) == HIDP_STATUS_SUCCESS;
    const DWORD capsError = GetLastError();
    HidD_FreePreparsedData(preparsed);
    KeepLastError();
    if (!ok) {
      t_lastError = capsError;
      return false;
    }
    caps.inputReportByteLength = hidCaps.InputReportByteLength;
    caps.outputReportByteLength = hidCaps.OutputReportByteLength;
    return true;
  }

  bool Write(HidHandle handle, std::span<const std::uint8_t> report) override {
    DWORD written = 0;
    const bool ok = WriteFile(ToHandle(handle), report.data(), static_cast<DWORD>(report.size()), &written,
                              nullptr) != FALSE;
    KeepLastError();
    return ok && written == report.size();
  }

  ReadOutcome Read(HidHandle handle, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                   std::size_t& received) override;

  void Cancel(HidHandle handle) override {
    m_cancelFor.store(handle);
    SetEvent(m_cancelEvent);
  }

  bool ClaimedElsewhere(const std::string& path) override {
    const HANDLE claim = OpenMutexA(SYNCHRONIZE, FALSE, ClaimName(path).c_str());
    if (claim == nullptr) {
      return false;
    }
    CloseHandle(claim);
    return true;
  }

  bool Close(HidHandle handle) override {
    const bool ok = CloseHandle(ToHandle(handle)) != FALSE;
    KeepLastError();
    std::lock_guard lock(m_claimsMutex);
    m_paths.erase(handle);
    if (const auto claim = m_claims.find(handle); claim != m_claims.end()) {
      CloseHandle(claim->second);
      m_claims.erase(claim);
    }
    return ok;
  }

  bool CreateReadEvent() override {
    if (m_readEvent != nullptr) {
      return true;
    }
    // Manual reset, created signalled and unnamed.
    m_readEvent = CreateEventA(nullptr, TRUE, TRUE, "");
    KeepLastError();
    return m_readEvent != nullptr;
  }

  HidError LastError() override {
    HidError error;
    error.code = t_lastError;
    error.message = SystemMessage(t_lastError);
    error.permissionDenied = t_lastError == ERROR_ACCESS_DENIED;
    return error;
  }

 private:
  // Takes a cancellation meant for `handle`, if one is waiting.
  bool TakeCancel(HidHandle handle) {
    HidHandle expected = handle;
    return m_cancelFor.compare_exchange_strong(expected, INVALID_HID_HANDLE);
  }
  // Ends a pending read early and waits until the system has let go of the buffer.
  bool AbandonRead(HANDLE handle, OVERLAPPED& overlapped, std::size_t& received);

  HANDLE m_readEvent = nullptr;  // created on the first connection, kept for the process
  // Set by Cancel; wakes a pending read's wait. m_cancelFor says which handle it is meant for.
  HANDLE m_cancelEvent;
  std::atomic<HidHandle> m_cancelFor{INVALID_HID_HANDLE};
  // Close may come from the reader thread (after a time-out), everything else from the UI thread.
  std::mutex m_claimsMutex;
  std::map<HidHandle, std::string> m_paths;  // guarded by m_claimsMutex: Synchronous handles' paths
  std::map<HidHandle, HANDLE> m_claims;      // guarded by m_claimsMutex: the mutex of each claim
};

bool Win32Backend::AbandonRead(HANDLE handle, OVERLAPPED& overlapped, std::size_t& received) {
  CancelIo(handle);
  DWORD transferred = 0;
  const bool completed = GetOverlappedResult(handle, &overlapped, &transferred, TRUE) != FALSE;
  KeepLastError();
  received = transferred;
  // The report may have arrived just before the cancellation took effect; it is not thrown away.
  return completed && transferred > 0;
}

ReadOutcome Win32Backend::Read(HidHandle handle, std::span<std::uint8_t> buffer,
                               std::chrono::milliseconds timeout, std::size_t& received) {
  received = 0;
  if (TakeCancel(handle)) {
    return ReadOutcome::Cancelled;
  }
  if (m_readEvent == nullptr || m_cancelEvent == nullptr) {
    t_lastError = ERROR_INVALID_HANDLE;
    return ReadOutcome::Gone;
  }
  const HANDLE file = ToHandle(handle);
  OVERLAPPED overlapped{};
  overlapped.hEvent = m_readEvent;
  DWORD transferred = 0;
  if (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped)) {
    const bool ok = GetOverlappedResult(file, &overlapped, &transferred, FALSE) != FALSE;
    KeepLastError();
    received = transferred;
    return ok ? ReadOutcome::Report : ReadOutcome::Gone;
  }
  KeepLastError();
  if (t_lastError != ERROR_IO_PENDING) {
    return ReadOutcome::Gone;
  }

  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(std::max<std::int64_t>(timeout.count(), 0));
  const HANDLE events[] = {m_readEvent, m_cancelEvent};
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG left = deadline > now ? deadline - now : 0;
    const DWORD waitMs = static_cast<DWORD>(std::min<ULONGLONG>(left, INFINITE - 1));
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, waitMs);
    if (woken == WAIT_OBJECT_0) {
      const bool ok = GetOverlappedResult(file, &overlapped, &transferred, FALSE) != FALSE;
      KeepLastError();
      received = transferred;
      if (ok) {
        return ReadOutcome::Report;
      }
      return ReadOutcome::Gone;
    }
    if (woken == WAIT_OBJECT_0 + 1) {
      ResetEvent(m_cancelEvent);
      if (!TakeCancel(handle)) {
        continue;  // meant for a handle that is no longer read
      }
      AbandonRead(file, overlapped, received);
      return ReadOutcome::Cancelled;
    }
    if (woken == WAIT_TIMEOUT) {
      return AbandonRead(file, overlapped, received) ? ReadOutcome::Report : ReadOutcome::TimedOut;
    }
    KeepLastError();
    AbandonRead(file, overlapped, received);
    return ReadOutcome::Gone;
  }
}

}  // namespace

std::unique_ptr<HidBackend> MakeWin32Backend() {
  return std::make_unique<Win32Backend>();
}

std::unique_ptr<HidBackend> MakePlatformBackend() {
  return MakeWin32Backend();
}

}  // namespace tessavo
