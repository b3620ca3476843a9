// SPDX-License-Identifier: MIT
#pragma once

// The contract every HID backend fulfils (Linux hidraw, Windows HID, the virtual bus, the in-process
// simulated console). Backends only move bytes; what the bytes mean is the transfer core's business.
//
// Report lengths follow one convention for every backend: byte 0 is the report ID (0 for the
// console), an input report is InputReportByteLength bytes including that byte, an output report is
// OutputReportByteLength bytes including it. A system that strips the report ID adds it back.
//
// Threads: the device layer calls Enumerate, Open, GetAttributes, GetCaps, Write and Close on the UI
// thread (in the terminal: on whichever thread runs the event loop's handler, the reader's among them,
// one at a time); Read on the reader thread; Cancel from either. The device layer guarantees that no
// handle is used after Close, so a backend need not guard against that itself.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessavo {

using HidHandle = std::intptr_t;
inline constexpr HidHandle INVALID_HID_HANDLE = -1;

struct HidAttributes {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// What the system tells about an interface besides its ids, learnt without writing anything to it.
struct HidIdentity {
  std::string productName;   // empty when the device names none
  std::string serialNumber;  // empty when the device has none
  // Where it is plugged in, the same after every power cycle (on Linux the USB topology such as
  // "1-2.3", on Windows the location the system lists); empty when the system does not tell.
  std::string port;
};

struct HidCaps {
  std::uint16_t inputReportByteLength = 0;   // report ID included
  std::uint16_t outputReportByteLength = 0;  // report ID included
};

enum class OpenMode : std::uint8_t {
  Synchronous,  // attribute and capability queries, writes
  Overlapped,   // reads with a time-out that another thread can cancel
};

enum class ReadOutcome : std::uint8_t {
  Report,     // `received` bytes are in the buffer, report ID first
  TimedOut,   // nothing within the time-out
  Gone,       // the device went away or the handle failed: no read on it will succeed again
  Cancelled,  // Cancel was called
};

enum class ClaimOutcome : std::uint8_t {
  Claimed,      // this process has the interface to itself until the handle is closed
  InUse,        // another updater holds it: write nothing to it
  Failed,       // the claim could not be attempted (LastError says why)
  Unsupported,  // the backend has no way to claim: write nothing to it either
};

// The error of the last backend call on the calling thread, as the system words it.
struct HidError {
  std::int64_t code = 0;          // 0 after a successful call
  std::string message;            // the system's text for the code ("Success" and the like after success)
  bool permissionDenied = false;  // the interface exists but this user may not open it
};

// What keeps interfaces from being listed: a folder the backend lists them from that this user may
// not read (the bus folder, /sys/class/hidraw, /dev). Those interfaces are missing from the list.
enum class ListedPlace : std::uint8_t { BusFolder, HidrawList, HidrawNodes };
struct UnreadablePlace {
  ListedPlace place = ListedPlace::BusFolder;
  std::string path;
  HidError error;
};

// What the diagnostic log calls a backend's steps; each label is followed directly by the step's
// result in the system's words. An empty label logs no line (a step the backend does not have).
struct LogSteps {
  std::vector<std::string_view> caps;  // the lines the capability query of one search stands for
  std::string_view readHandle;         // opening the second, overlapped handle
  std::string_view readEvent;          // preparing what reads wait on
  std::string_view write;
  std::string_view closeDevice;
  std::string_view closeRead;
};

// The Windows HID class driver's calls, as the log has always named them. The virtual bus and the
// in-process console stand in for that driver in tests and under wine, and keep its lines.
inline const LogSteps& WindowsDriverLogSteps() {
  static const LogSteps steps{
      .caps = {"HidD_GetPreparsedData: ", "HidP_GetCaps: ", "HidD_FreePreparsedData: "},
      .readHandle = "CreateFile (ReadHandle): ",
      .readEvent = "CreateEvent: ",
      .write = "WriteFile: ",
      .closeDevice = "CloseHandle(DeviceHandle)",
      .closeRead = "CloseHandle(ReadHandle)",
  };
  return steps;
}

class HidBackend {
 public:
  virtual ~HidBackend() = default;

  // Paths of the HID interfaces present now, in enumeration order.
  virtual std::vector<std::string> EnumerateInterfaces() = 0;
  // Why the last EnumerateInterfaces could not look where the interfaces are listed:
  // an empty list then says nothing about what is plugged in. Nothing when it could look.
  virtual std::optional<UnreadablePlace> LastEnumerationFailure() { return std::nullopt; }
  // INVALID_HID_HANDLE on failure (LastError says why).
  virtual HidHandle Open(const std::string& path, OpenMode mode) = 0;
  virtual bool GetAttributes(HidHandle handle, HidAttributes& attributes) = 0;
  // The ids of an interface read without opening it, where the system lists them (sysfs on Linux):
  // lets the presence test open nothing, and tells whether an interface this user may not open is a
  // console at all. Nothing when the backend can only tell by opening.
  virtual std::optional<HidAttributes> PeekAttributes(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  // Name, serial number and port of an interface, for listing it and for choosing a console by serial
  // number or port. Reads what the system lists (it may connect, as the virtual bus does), never
  // writes to the device. Empty fields where the backend cannot tell.
  virtual HidIdentity Identify(const std::string& path) {
    (void)path;
    return {};
  }
  virtual bool GetCaps(HidHandle handle, HidCaps& caps) = 0;
  // Writes the whole report (report ID first). Where a write can wait on the device (Windows), it
  // fails after a bound of a few seconds, so a console that stops taking reports holds nobody.
  virtual bool Write(HidHandle handle, std::span<const std::uint8_t> report) = 0;
  // Waits up to `timeout` for one input report on an Overlapped handle.
  virtual ReadOutcome Read(HidHandle handle, std::span<std::uint8_t> buffer,
                           std::chrono::milliseconds timeout, std::size_t& received) = 0;
  // Makes a Read pending on `handle` (or the next one) return Cancelled at once. The device layer
  // cancels only to close the handle, so a backend may answer every later Read on it with Cancelled
  // too (the virtual bus does: it ends the wait by shutting the socket's reading side down).
  virtual void Cancel(HidHandle handle) = 0;
  virtual bool Close(HidHandle handle) = 0;
  // Takes the interface opened as `handle` (a Synchronous handle) for this process alone, so that two
  // updaters never write to one console. Called on the UI thread right after Open, before anything is
  // written. The claim lasts until `handle` is closed, and it ends with the process however the
  // process ends, so it is never left stale. Other handles this process opens on the same interface
  // are not hindered by it. Every updater asks for it: it is advisory (flock on a hidraw node, a
  // named mutex per device path on Windows, a lock file beside a virtual bus socket, a claim on the
  // in-process simulated console, whose every backend counts as an updater of its own).
  // Every write to a console goes through it: `list --identify` claims the console before its
  // wake-up just as an update does. It fails closed: a backend that does not implement it can claim
  // nothing, so that forgetting it never lets two programs write to one console.
  virtual ClaimOutcome Claim(HidHandle handle) {
    (void)handle;
    return ClaimOutcome::Unsupported;
  }
  // Whether some process holds the claim on the interface at `path` now, taking nothing lasting:
  // the presence test asks it, so that a console another updater is sending to is never taken for
  // one to be switched off, and `list` marks such a console as in use. Called on the UI thread,
  // never for an interface this process claimed. A backend that cannot tell says claimed: a console
  // nobody can vouch for is treated as another's.
  virtual bool ClaimedElsewhere(const std::string& path) {
    (void)path;
    return true;
  }
  // Prepares what overlapped reads wait on (the read event on Windows); called once per process, on
  // the first connection. Backends without such a thing return true.
  virtual bool CreateReadEvent() { return true; }
  virtual HidError LastError() = 0;
  // The names of this backend's steps in the diagnostic log.
  virtual const LogSteps& StepNames() const { return WindowsDriverLogSteps(); }
};

}  // namespace tessavo
