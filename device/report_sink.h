// SPDX-License-Identifier: MIT
#pragma once

// How the reader thread hands a final status to the front end. Every front end implements it for its
// own event loop (a queued call in Qt, a posted message on Windows). The windows never make the
// reader wait for the report to be handled. The terminal handles it inside the call when its loop is
// free to (see cli/event_loop.h), so the reader calls this with none of the device layer's locks
// held. The report is moved, so the receiver owns its copy.

#include "transfer/device_report.h"

namespace tessavo {

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // Called on the reader thread. Returns false when the report could not be queued (it is dropped
  // and freed by the reader).
  virtual bool PostDeviceReport(DeviceReport report) = 0;
};

}  // namespace tessavo
