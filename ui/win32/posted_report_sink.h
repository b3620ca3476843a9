// SPDX-License-Identifier: MIT
#pragma once

// The reader thread's way to the dialog: each report travels as a heap copy in a posted
// WM_DEVICE_REPORT, which the dialog's handler takes over (TakePostedReport). A copy that cannot be
// posted is freed here, on the reader's side. Console texts waiting are bounded, final statuses
// never are (see device/queued_text_bound.h).

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/queued_text_bound.h"
#include "device/report_sink.h"
#include "transfer/device_report.h"

namespace tessavo::win32 {

class PostedReportSink final : public ReportSink {
 public:
  // A thread's queue holds at most 10,000 posted messages (the system's default quota), and a post
  // beyond it fails: the texts stop well short of it, so a final status always finds room.
  static constexpr std::size_t MAX_QUEUED_TEXTS = 5000;

  explicit PostedReportSink(std::size_t maxTexts = MAX_QUEUED_TEXTS) : m_textBound(maxTexts) {}

  // From the dialog's initialisation on, reports go to `window`.
  void Attach(HWND window);
  // When the window goes: later reports are dropped, and copies still queued for it are freed.
  void Detach();

  bool PostDeviceReport(DeviceReport report) override;

  // The window's thread, for each report it takes from a WM_DEVICE_REPORT: how many texts were
  // dropped since the last call, for the diagnostic log.
  std::uint64_t TakeDroppedTexts(const DeviceReport& report);

 private:
  QueuedTextBound m_textBound;
  std::mutex m_mutex;
  HWND m_window = nullptr;  // guarded by m_mutex, so that no report is posted during Detach
};

// The copy a WM_DEVICE_REPORT carries, now owned by the caller (nothing for an LPARAM of 0).
std::unique_ptr<DeviceReport> TakePostedReport(LPARAM lParam);

}  // namespace tessavo::win32
