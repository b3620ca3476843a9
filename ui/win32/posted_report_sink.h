// SPDX-License-Identifier: MIT
#pragma once

// The reader thread's way to the dialog: each report travels as a heap copy in a posted
// WM_DEVICE_REPORT, which the dialog's handler takes over (TakePostedReport). A copy that cannot be
// posted is freed here, on the reader's side.

#include <windows.h>

#include <memory>
#include <mutex>

#include "device/report_sink.h"
#include "transfer/device_report.h"

namespace tessavo::win32 {

class PostedReportSink final : public ReportSink {
 public:
  // From the dialog's initialisation on, reports go to `window`.
  void Attach(HWND window);
  // When the window goes: later reports are dropped, and copies still queued for it are freed.
  void Detach();

  bool PostDeviceReport(DeviceReport report) override;

 private:
  std::mutex m_mutex;
  HWND m_window = nullptr;  // guarded by m_mutex, so that no report is posted during Detach
};

// The copy a WM_DEVICE_REPORT carries, now owned by the caller (nothing for an LPARAM of 0).
std::unique_ptr<DeviceReport> TakePostedReport(LPARAM lParam);

}  // namespace tessavo::win32
