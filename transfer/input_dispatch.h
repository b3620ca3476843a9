// SPDX-License-Identifier: MIT
#pragma once

// What the reader does with one input report: join text fragments, decide whether something goes to
// the UI thread and whether the reader stays armed. Kept apart from the thread so that it can be
// tested and fuzzed on its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "transfer/device_report.h"
#include "transfer/device_text.h"

namespace tessavo {

struct DispatchResult {
  // Something goes to the UI thread.
  std::optional<DeviceReport> post;
  // The reader clears its armed flag before posting (so the controller's next arm is never undone).
  bool disarm = false;
};

class InputDispatcher {
 public:
  // One input report as received (report ID first). `transferActive` keeps the reader armed after a
  // complete text, because the controller answers a text during a transfer with nothing.
  DispatchResult Dispatch(std::span<const std::uint8_t> report, bool transferActive);

  // No report came: the wait timed out, or the console went away.
  static DispatchResult NoReport(ReportOrigin why);

  const std::string& PartialText() const { return m_text.Text(); }

 private:
  DeviceText m_text;
};

}  // namespace tessavo
