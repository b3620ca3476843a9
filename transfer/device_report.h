// SPDX-License-Identifier: MIT
#pragma once

// One final status from the console (or the reader's own status 0), as it travels from the reader
// thread to the UI thread: the handler gets exactly the status and text of the report that caused it.

#include <cstdint>
#include <optional>
#include <string>

#include "transfer/wire_format.h"

namespace tessavo {

enum class ReportOrigin : std::uint8_t {
  Console,     // an input report the console sent
  TimedOut,    // no report within the read time-out
  DeviceGone,  // the console went away (unplugged, switched off, or it sent nonsense)
};

struct DeviceReport {
  std::uint8_t status = STATUS_NONE;
  // The complete text, for STATUS_TEXT_END and STATUS_TEXT_ONLY only.
  std::optional<std::string> text;
  ReportOrigin origin = ReportOrigin::Console;
};

}  // namespace tessavo
