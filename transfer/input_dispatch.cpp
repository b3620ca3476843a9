// SPDX-License-Identifier: MIT
#include "transfer/input_dispatch.h"

namespace tessavo {

DispatchResult InputDispatcher::Dispatch(std::span<const std::uint8_t> report, bool transferActive) {
  if (report.size() <= STATUS_OFFSET) {
    // A report without a status byte says nothing; the caller decides whether the console is sane.
    return {};
  }
  const std::uint8_t status = report[STATUS_OFFSET];
  if (!IsTextStatus(status)) {
    return {.post = DeviceReport{.status = status}, .disarm = true};
  }
  m_text.Join(report);
  if (!CompletesText(status)) {
    return {};
  }
  return {.post = DeviceReport{.status = status, .text = m_text.Text()}, .disarm = !transferActive};
}

DispatchResult InputDispatcher::NoReport(ReportOrigin why) {
  return {.post = DeviceReport{.status = STATUS_NONE, .origin = why}, .disarm = true};
}

}  // namespace tessavo
