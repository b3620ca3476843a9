// SPDX-License-Identifier: MIT
#pragma once

// The console through a HID backend: finding it, its two handles, writes, closing, the diagnostic
// log, and the reader thread. Implements the controller's DevicePort.
//
// Handle ownership: see device_access.cpp, next to the handle fields, for the rule that keeps either
// thread from using a handle that the other has closed or replaced.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/diagnostic_log.h"
#include "device/hid_backend.h"
#include "device/report_sink.h"
#include "transfer/device_port.h"
#include "transfer/ui_text.h"

namespace tessavo {

inline constexpr std::chrono::milliseconds READ_TIMEOUT_MS{60000};
inline constexpr std::chrono::milliseconds REPORT_TIMEOUT_MS{std::chrono::minutes(10)};

inline constexpr std::string_view NOTICE_IN_USE = UiText("Marvek Tessavo is in use by another updater");
inline constexpr std::string_view NOTICE_CLAIM_FAILED =
    UiText("Marvek Tessavo could not be taken for this updater alone, so nothing is sent to it");

struct DeviceOptions {
  // The answer time-out counts silence: how long the console may say nothing after a report was
  // written. A complete console text starts it again (a console may report its progress while it
  // works); fragments, unnamed statuses and anything else do not.
  std::chrono::milliseconds readTimeout = READ_TIMEOUT_MS;
  // However much the console talks, its answer to one report comes within this, counted from the
  // write.
  std::chrono::milliseconds reportTimeout = REPORT_TIMEOUT_MS;
  // Take only the interface at this path (as `tessavo-cli list` prints it), not the first console.
  std::optional<std::string> devicePath;
  // Or only the console with this serial number, or on this port: found again after every power
  // cycle, whatever path the system gives it then.
  std::optional<std::string> serialNumber;
  std::optional<std::string> port;
  // The console present when the run starts is taken without waiting for it to be switched off and
  // on: for a process that was started for a console that has just been switched on (the jig's).
  bool takePresentConsole = false;
  // A "WriteFile: " line after every write, also one that worked (the windows' log, one line per
  // call). The terminal logs failed writes only: a line per report costs more than the rest of the
  // report's handling.
  bool logSuccessfulWrites = true;
};

class DeviceAccess final : public DevicePort {
 public:
  DeviceAccess(HidBackend& backend, ReportSink& sink, DeviceOptions options = {});
  // Stops the reader (cancelling a pending read), joins it and closes what is open.
  ~DeviceAccess() override;
  DeviceAccess(const DeviceAccess&) = delete;
  DeviceAccess& operator=(const DeviceAccess&) = delete;

  bool FindDevice(std::uint16_t vendorId, std::uint16_t productId) override;
  bool IsDevicePresent(std::uint16_t vendorId, std::uint16_t productId) override;
  std::size_t OutputReportByteLength() const override;
  bool WriteReport(OutputReport& report) override;
  void CloseDevice() override;
  void StartReader() override;
  void LogText(std::string_view text) override;
  std::vector<std::string> TakeNotices() override;
  bool InUseElsewhere() const override;
  std::string BlockedText() override;

  // A line made of `prefix` and the system's message for the backend's current error.
  void LogLastError(std::string_view prefix);

  // Ends the reader thread for good: sets Searching, wakes and joins it, closes the handles. Front
  // ends call it at shutdown (and on an interrupt); the destructor does it too.
  void Shutdown();

  DiagnosticLog& Log() { return m_log; }
  // What the system tells of the console last found (for the update record), asked for on the first
  // call after each search (while the console is there); empty before any console was found.
  HidIdentity ConnectedIdentity();
  // The interface the console last found was opened at (the node, as `list` shows it); empty before
  // any console was found.
  const std::string& ConnectedPath() const;
  const HidCaps& Caps() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
  DiagnosticLog m_log;
};

}  // namespace tessavo
