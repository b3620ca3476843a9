// SPDX-License-Identifier: MIT
#include "device/win32/backend_win32.h"

#include <windows.h>

// mingw's HID headers declare C functions without a C++ guard of their own; hidsdi.h brings
// hidusage.h and hidpi.h in the order they need.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/platform_backend.h"
#include "device/win32/device_tree.h"
#include "device/win32/wide_text.h"

namespace tessavo {
namespace {

// How long a write may take before it counts as failed: a console that stops taking output reports
// must not hold the window (or the reader's time-out) for longer than this.
constexpr DWORD WRITE_BOUND_MS = 5000;
// How long a cancelled read or write is given to come back from the driver. One that does not is left
// to the driver with its buffer, rather than waited for without end.
constexpr DWORD GIVE_BACK_BOUND_MS = 2000;

// What the last backend call on this thread went wrong with, taken right after the call, so that
// whatever the device layer does before it asks (allocating, logging) cannot change it. HidP_ calls
// give a status of their own instead of setting the thread's error code.
enum class FailureKind : std::uint8_t { System, HidStatus, ReadNotGivenBack };
struct Failure {
  FailureKind kind = FailureKind::System;
  DWORD code = ERROR_SUCCESS;
};
thread_local Failure t_lastError;

void KeepLastError() {
  t_lastError = {FailureKind::System, GetLastError()};
}

void KeepError(DWORD code) {
  t_lastError = {FailureKind::System, code};
}

HANDLE ToHandle(HidHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

HidHandle FromHandle(HANDLE handle) {
  return reinterpret_cast<HidHandle>(handle);
}

// The system's text for an error code.
std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string message = buffer != nullptr ? Utf8(buffer, length) : std::string();
  LocalFree(buffer);
  // The system's texts end with CR LF.
  while (!message.empty() && std::strchr(" \t\r\n", message.back()) != nullptr) {
    message.pop_back();
  }
  if (message.empty()) {
    message = "error " + std::to_string(code);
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

std::string HidStatusMessage(DWORD status) {
  char hex[16] = {};
  std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(status));
  std::string message = "HID status ";
  message += hex;
  switch (static_cast<NTSTATUS>(status)) {
    case HIDP_STATUS_SUCCESS:
      message += " (success)";
      break;
    case HIDP_STATUS_INVALID_PREPARSED_DATA:
      message += " (the preparsed data is not valid)";
      break;
    default:
      break;
  }
  return message;
}

// One overlapped operation's block, event and buffer. The driver owns all three while the operation
// is pending, so a block whose operation was not given back is never freed or reused.
struct PendingIo {
  OVERLAPPED overlapped{};
  HANDLE event = nullptr;
  std::vector<std::uint8_t> buffer;

  PendingIo() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~PendingIo() {
    if (event != nullptr) {
      CloseHandle(event);
    }
  }
  PendingIo(const PendingIo&) = delete;
  PendingIo& operator=(const PendingIo&) = delete;

  OVERLAPPED* Arm() {
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
    ResetEvent(event);
    return &overlapped;
  }
};

// The block of an operation the driver did not give back: it stays allocated for the life of the
// process, as the driver may still write into it.
void LeaveToDriver(std::unique_ptr<PendingIo>& io) {
  static std::mutex abandonedMutex;
  static std::vector<PendingIo*> abandoned;
  std::lock_guard lock(abandonedMutex);
  abandoned.push_back(io.release());
}

// Cancels the pending operation on `io` and waits a bounded time for the driver to give it back.
// True when it came back; `transferred` is then what it moved before the cancel took effect, and
// `completed` whether it finished rather than being cancelled. When it did not come back, `io` is
// left to the driver and becomes empty.
bool CancelAndTakeBack(const CancelPendingIo& cancel, HANDLE file, std::unique_ptr<PendingIo>& io,
                       DWORD& transferred, bool& completed) {
  transferred = 0;
  completed = false;
  cancel(FromHandle(file), &io->overlapped);
  if (WaitForSingleObject(io->event, GIVE_BACK_BOUND_MS) != WAIT_OBJECT_0) {
    LeaveToDriver(io);
    return false;
  }
  completed = GetOverlappedResult(file, &io->overlapped, &transferred, FALSE) != FALSE;
  return true;
}

class Win32Backend final : public HidBackend {
 public:
  explicit Win32Backend(CancelPendingIo cancel)
      : m_cancelIo(
            cancel ? std::move(cancel)
                   : [](HidHandle handle,
                        OVERLAPPED* operation) { return CancelIoEx(ToHandle(handle), operation) != FALSE; }),
        m_cancelEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32Backend() override {
    // A block still owned by the driver outlives the backend.
    if (m_read && m_readPending) {
      LeaveToDriver(m_read);
    }
    if (m_cancelEvent != nullptr) {
      CloseHandle(m_cancelEvent);
    }
  }
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  std::vector<std::string> EnumerateInterfaces() override {
    DWORD error = ERROR_SUCCESS;
    std::optional<std::vector<std::string>> paths = PresentHidInterfaces(error);
    if (!paths) {
      KeepError(error);
      return {};
    }
    return std::move(*paths);
  }

  // Every handle is overlapped, so that a write can be given up after a bound, as a read can.
  HidHandle Open(const std::string& path, OpenMode mode) override {
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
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
      KeepError(ERROR_INVALID_HANDLE);
      return ClaimOutcome::Failed;
    }
    if (m_claims.count(handle) != 0) {
      KeepError(ERROR_SUCCESS);
      return ClaimOutcome::Claimed;
    }
    const HANDLE claim = CreateMutexA(nullptr, FALSE, ClaimName(path->second).c_str());
    KeepLastError();
    if (claim == nullptr) {
      return ClaimOutcome::Failed;
    }
    if (t_lastError.code == ERROR_ALREADY_EXISTS) {
      CloseHandle(claim);
      return ClaimOutcome::InUse;
    }
    m_claims[handle] = claim;
    return ClaimOutcome::Claimed;
  }

  // Windows refuses a read-write open of keyboards and mice, but lets anyone ask any HID interface
  // for its ids through an open that asks for no access at all.
  std::optional<HidAttributes> PeekAttributes(const std::string& path) override {
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      KeepLastError();
      return std::nullopt;  // the device layer tries the read-write open and says why that fails
    }
    HidAttributes attributes;
    const bool ok = GetAttributes(FromHandle(handle), attributes);
    const Failure failure = t_lastError;
    CloseHandle(handle);
    t_lastError = failure;
    if (!ok) {
      return std::nullopt;
    }
    return attributes;
  }

  // Nothing is written to the device.
  HidIdentity Identify(const std::string& path) override { return IdentifyHidInterface(path); }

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
    const NTSTATUS status = HidP_GetCaps(preparsed, &hidCaps);
    HidD_FreePreparsedData(preparsed);
    if (status != HIDP_STATUS_SUCCESS) {
      t_lastError = {FailureKind::HidStatus, static_cast<DWORD>(status)};
      return false;
    }
    KeepError(ERROR_SUCCESS);
    caps.inputReportByteLength = hidCaps.InputReportByteLength;
    caps.outputReportByteLength = hidCaps.OutputReportByteLength;
    return true;
  }

  // Overlapped, with a bound: a console that stops taking reports fails the write after
  // WRITE_BOUND_MS instead of holding the caller. Only the UI thread writes.
  bool Write(HidHandle handle, std::span<const std::uint8_t> report) override {
    if (!m_write) {
      m_write = std::make_unique<PendingIo>();
    }
    if (m_write->event == nullptr) {
      KeepError(ERROR_INVALID_HANDLE);
      m_write.reset();
      return false;
    }
    const HANDLE file = ToHandle(handle);
    m_write->buffer.assign(report.begin(), report.end());
    OVERLAPPED* overlapped = m_write->Arm();
    if (!WriteFile(file, m_write->buffer.data(), static_cast<DWORD>(m_write->buffer.size()), nullptr,
                   overlapped)) {
      KeepLastError();
      if (t_lastError.code != ERROR_IO_PENDING) {
        return false;
      }
      const DWORD woken = WaitForSingleObject(m_write->event, WRITE_BOUND_MS);
      if (woken != WAIT_OBJECT_0) {
        const DWORD error = woken == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
        DWORD transferred = 0;
        bool completed = false;
        CancelAndTakeBack(m_cancelIo, file, m_write, transferred, completed);
        KeepError(error);
        return false;
      }
    }
    DWORD written = 0;
    const bool ok = GetOverlappedResult(file, overlapped, &written, FALSE) != FALSE;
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
    // A read the driver kept is told where the handle's closing is logged.
    HidHandle kept = handle;
    if (ok && m_readKeptOn.compare_exchange_strong(kept, INVALID_HID_HANDLE)) {
      t_lastError = {FailureKind::ReadNotGivenBack, ERROR_TIMEOUT};
    }
    return ok;
  }

  bool CreateReadEvent() override {
    if (!m_read) {
      m_read = std::make_unique<PendingIo>();
    }
    KeepLastError();
    return m_read->event != nullptr;
  }

  HidError LastError() override {
    HidError error;
    error.code = t_lastError.code;
    switch (t_lastError.kind) {
      case FailureKind::System:
        error.message = SystemMessage(t_lastError.code);
        break;
      case FailureKind::HidStatus:
        error.message = HidStatusMessage(t_lastError.code);
        break;
      case FailureKind::ReadNotGivenBack:
        error.message = "the driver did not give a cancelled read back within " +
                        std::to_string(GIVE_BACK_BOUND_MS / 1000) + " s; it was left to the driver";
        break;
    }
    error.permissionDenied =
        t_lastError.kind == FailureKind::System && t_lastError.code == ERROR_ACCESS_DENIED;
    return error;
  }

 private:
  // Takes a cancellation meant for `handle`, if one is waiting.
  bool TakeCancel(HidHandle handle) {
    HidHandle expected = handle;
    return m_cancelFor.compare_exchange_strong(expected, INVALID_HID_HANDLE);
  }
  // Ends the pending read early. True when a report came in before the cancel took effect; it is
  // copied out rather than thrown away.
  bool AbandonRead(HidHandle handle, std::span<std::uint8_t> buffer, std::size_t& received);
  std::size_t CopyOut(std::span<std::uint8_t> buffer, DWORD transferred) const;

  const CancelPendingIo m_cancelIo;
  // Reader thread only, apart from creation on the first connection.
  std::unique_ptr<PendingIo> m_read;
  bool m_readPending = false;
  // UI thread only.
  std::unique_ptr<PendingIo> m_write;
  // Set by Cancel; wakes a pending read's wait. m_cancelFor says which handle it is meant for.
  HANDLE m_cancelEvent;
  std::atomic<HidHandle> m_cancelFor{INVALID_HID_HANDLE};
  // Close may come from the reader thread (after a time-out), everything else from the UI thread.
  std::mutex m_claimsMutex;
  std::map<HidHandle, std::string> m_paths;  // guarded by m_claimsMutex: Synchronous handles' paths
  std::map<HidHandle, HANDLE> m_claims;      // guarded by m_claimsMutex: the mutex of each claim
  // The handle whose cancelled read the driver kept, until that handle's Close reports it.
  std::atomic<HidHandle> m_readKeptOn{INVALID_HID_HANDLE};
};

std::size_t Win32Backend::CopyOut(std::span<std::uint8_t> buffer, DWORD transferred) const {
  const std::size_t length = std::min<std::size_t>({transferred, buffer.size(), m_read->buffer.size()});
  std::copy_n(m_read->buffer.begin(), length, buffer.begin());
  return length;
}

bool Win32Backend::AbandonRead(HidHandle handle, std::span<std::uint8_t> buffer, std::size_t& received) {
  DWORD transferred = 0;
  bool completed = false;
  m_readPending = false;
  if (!CancelAndTakeBack(m_cancelIo, ToHandle(handle), m_read, transferred, completed)) {
    m_readKeptOn.store(handle);
    return false;
  }
  // The report may have arrived just before the cancellation took effect; it is not thrown away.
  if (completed && transferred > 0) {
    received = CopyOut(buffer, transferred);
    return true;
  }
  return false;
}

ReadOutcome Win32Backend::Read(HidHandle handle, std::span<std::uint8_t> buffer,
                               std::chrono::milliseconds timeout, std::size_t& received) {
  received = 0;
  if (TakeCancel(handle)) {
    return ReadOutcome::Cancelled;
  }
  // After a read that the driver kept, the next one gets a fresh block.
  if (!m_read) {
    m_read = std::make_unique<PendingIo>();
  }
  if (m_read->event == nullptr || m_cancelEvent == nullptr) {
    KeepError(ERROR_INVALID_HANDLE);
    m_read.reset();
    return ReadOutcome::Gone;
  }
  const HANDLE file = ToHandle(handle);
  m_read->buffer.resize(buffer.size());
  OVERLAPPED* overlapped = m_read->Arm();
  DWORD transferred = 0;
  if (ReadFile(file, m_read->buffer.data(), static_cast<DWORD>(m_read->buffer.size()), nullptr, overlapped)) {
    const bool ok = GetOverlappedResult(file, overlapped, &transferred, FALSE) != FALSE;
    KeepLastError();
    received = CopyOut(buffer, transferred);
    return ok ? ReadOutcome::Report : ReadOutcome::Gone;
  }
  KeepLastError();
  if (t_lastError.code != ERROR_IO_PENDING) {
    return ReadOutcome::Gone;
  }
  m_readPending = true;

  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(std::max<std::int64_t>(timeout.count(), 0));
  const HANDLE events[] = {m_read->event, m_cancelEvent};
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG left = deadline > now ? deadline - now : 0;
    const DWORD waitMs = static_cast<DWORD>(std::min<ULONGLONG>(left, INFINITE - 1));
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, waitMs);
    if (woken == WAIT_OBJECT_0) {
      m_readPending = false;
      const bool ok = GetOverlappedResult(file, overlapped, &transferred, FALSE) != FALSE;
      KeepLastError();
      received = CopyOut(buffer, transferred);
      return ok ? ReadOutcome::Report : ReadOutcome::Gone;
    }
    if (woken == WAIT_OBJECT_0 + 1) {
      ResetEvent(m_cancelEvent);
      if (!TakeCancel(handle)) {
        continue;  // meant for a handle that is no longer read
      }
      // A report that completed while the read was being cancelled is delivered; whoever cancelled
      // closes the handle next, so the reader learns of the cancellation from that.
      return AbandonRead(handle, buffer, received) ? ReadOutcome::Report : ReadOutcome::Cancelled;
    }
    if (woken == WAIT_TIMEOUT) {
      return AbandonRead(handle, buffer, received) ? ReadOutcome::Report : ReadOutcome::TimedOut;
    }
    // WAIT_FAILED: the wait's own error is the one worth keeping, not whatever the cancel leaves.
    const DWORD waitError = GetLastError();
    AbandonRead(handle, buffer, received);
    received = 0;
    KeepError(waitError);
    return ReadOutcome::Gone;
  }
}

}  // namespace

std::unique_ptr<HidBackend> MakeWin32Backend(CancelPendingIo cancel) {
  return std::make_unique<Win32Backend>(std::move(cancel));
}

std::unique_ptr<HidBackend> MakePlatformBackend() {
  return MakeWin32Backend();
}

}  // namespace tessavo
