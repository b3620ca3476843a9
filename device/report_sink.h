// SPDX-License-Identifier: MIT
#pragma once

// How the reader thread hands a final status to the UI thread. Every front end implements it for its
// own event loop (a queued call in Qt, a posted message on Windows, a queue in the terminal). The
// reader never waits for the report to be handled; the report is moved, so the UI thread owns its copy.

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
