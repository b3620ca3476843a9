// SPDX-License-Identifier: MIT
#include "ui/win32/posted_report_sink.h"

#include <utility>

#include "ui/win32/updater_messages.h"

namespace tessavo::win32 {

void PostedReportSink::Attach(HWND window) {
  const std::lock_guard lock(m_mutex);
  m_window = window;
}

void PostedReportSink::Detach() {
  const std::lock_guard lock(m_mutex);
  if (m_window == nullptr) {
    return;
  }
  // Messages still queued for a window are discarded with it, and their copies with them.
  MSG message;
  while (::PeekMessageA(&message, m_window, WM_DEVICE_REPORT, WM_DEVICE_REPORT, PM_REMOVE)) {
    TakePostedReport(message.lParam);
  }
  m_textBound.Clear();
  m_window = nullptr;
}

bool PostedReportSink::PostDeviceReport(DeviceReport report) {
  const std::lock_guard lock(m_mutex);
  if (m_window == nullptr || !m_textBound.Admit(report)) {
    return false;
  }
  auto copy = std::make_unique<DeviceReport>(std::move(report));
  if (!::PostMessageA(m_window, WM_DEVICE_REPORT, copy->status, reinterpret_cast<LPARAM>(copy.get()))) {
    m_textBound.Withdraw(*copy);
    return false;  // the copy is freed here
  }
  copy.release();  // the handler owns it now
  return true;
}

std::uint64_t PostedReportSink::TakeDroppedTexts(const DeviceReport& report) {
  return m_textBound.Take(report);
}

std::unique_ptr<DeviceReport> TakePostedReport(LPARAM lParam) {
  return std::unique_ptr<DeviceReport>(reinterpret_cast<DeviceReport*>(lParam));
}

}  // namespace tessavo::win32
