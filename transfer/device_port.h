// SPDX-License-Identifier: MIT
#pragma once

// What the controller needs of the device layer. Implemented by device/DeviceAccess over a HID backend,
// and by fakes in the tests. Every call comes from the UI thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/wire_format.h"

namespace tessavo {

class DevicePort {
 public:
  virtual ~DevicePort() = default;

  // Looks for the console among the present HID interfaces. When found it is left open (a handle for
  // writes and one for the reader) with its report lengths known; handles of an earlier open are
  // closed first, so they never accumulate.
  virtual bool FindDevice(std::uint16_t vendorId, std::uint16_t productId) = 0;

  // Whether the console is present, leaving nothing open (the test while waiting for it to be
  // switched off).
  virtual bool IsDevicePresent(std::uint16_t vendorId, std::uint16_t productId) = 0;

  // The open console's output report length (report ID included); 0 when nothing is open.
  virtual std::size_t OutputReportByteLength() const = 0;

  // Sends exactly OutputReportByteLength() bytes of `report`, report ID first (written here). A failed
  // write closes both handles and is logged; the result says whether the console took the report.
  virtual bool WriteReport(OutputReport& report) = 0;

  // Closes both handles (what is already closed is left alone).
  virtual void CloseDevice() = 0;

  // Starts the reader thread for the connection just made (after the previous reader has ended).
  virtual void StartReader() = 0;

  // One line in the diagnostic log.
  virtual void LogText(std::string_view text) = 0;

  // What the searches since the last call found that the user must hear of, because it keeps a
  // present console from being taken: one this user may not open, one another updater has. Each is
  // told once per console, not on every tick.
  virtual std::vector<std::string> TakeNotices() { return {}; }

  // Whether the last FindDevice passed over the console because another updater has it (told on
  // every search, while the notice above is told once).
  virtual bool InUseElsewhere() const { return false; }

  // What kept the last search from a console (a place or a console this user may not open), with the
  // fix, for the connection line instead of asking to switch on; empty when nothing did.
  virtual std::string BlockedText() { return {}; }
};

}  // namespace tessavo
