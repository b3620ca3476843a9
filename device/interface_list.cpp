// SPDX-License-Identifier: MIT
#include "device/interface_list.h"
#include "transfer/ui_text.h"

#include <vector>

#include "transfer/input_dispatch.h"
#include "transfer/wire_format.h"

namespace tessavo {
namespace {

// Lists the HID interfaces of a backend and, on request, asks the consoles among them for their
// model. ListInterfaces has ExamineInterface open each path, read its ids and close it again; only
// then does AskModel open the same path with handles of its own. The vendor and product match made
// here decides which interfaces the listing wakes. PermissionAdvice touches no device and only
// builds a text.
bool IsConsole(const HidAttributes& attributes) {
  return attributes.vendorId == DEVICE_VENDOR_ID && attributes.productId == DEVICE_PRODUCT_ID;
}

}  // namespace

InterfaceInfo ExamineInterface(HidBackend& backend, const std::string& path) {
  InterfaceInfo info{.path = path};
  const HidHandle handle = backend.Open(path, OpenMode::Synchronous);
  if (handle == INVALID_HID_HANDLE) {
    const HidError error = backend.LastError();
    info.error = error.message;
    info.permissionDenied = error.permissionDenied;
    // The system may still list the ids, which tells the user whether the locked one is the console.
    info.attributes = backend.PeekAttributes(path);
  } else {
    HidAttributes attributes;
    if (backend.GetAttributes(handle, attributes)) {
      info.attributes = attributes;
    } else {
      info.error = backend.LastError().message;
    }
    backend.Close(handle);
  }
  info.isConsole = info.attributes && IsConsole(*info.attributes);
  info.identity = backend.Identify(path);
  info.inUse = info.isConsole && !info.permissionDenied && backend.ClaimedElsewhere(path);
  return info;
}

namespace {

// Both handles of one look at a console, closed however the look ends.
struct OpenConsole {
  // Declared before the first open in AskModel, so every early return closes what was opened so
  // far. Handles that were never opened are skipped.
  HidBackend& backend;
  HidHandle device = INVALID_HID_HANDLE;
  HidHandle read = INVALID_HID_HANDLE;
  ~OpenConsole() {
    for (const HidHandle handle : {read, device}) {
      if (handle != INVALID_HID_HANDLE) {
        backend.Close(handle);
      }
    }
  }
};

}  // namespace

std::vector<InterfaceInfo> ListInterfaces(HidBackend& backend, const ListRequest& request) {
  std::vector<InterfaceInfo> interfaces;
  for (const std::string& path : backend.EnumerateInterfaces()) {
    interfaces.push_back(ExamineInterface(backend, path));
    InterfaceInfo& info = interfaces.back();
    if (request.identify && info.isConsole && !info.permissionDenied && !info.inUse) {
      ClaimOutcome claim = ClaimOutcome::Failed;
      info.model = AskModel(backend, path, request.identifyTimeout, claim);
      info.claim = claim;
      // Taken by another updater since it was looked at.
      info.inUse = claim == ClaimOutcome::InUse;
    }
  }
  return interfaces;
}

std::optional<std::string> AskModel(HidBackend& backend, const std::string& path,
                                    std::chrono::milliseconds timeout, ClaimOutcome& claim) {
  OpenConsole console{backend};
  console.device = backend.Open(path, OpenMode::Synchronous);
  claim = ClaimOutcome::Failed;
  if (console.device == INVALID_HID_HANDLE) {
    return std::nullopt;
  }
  // A wake-up is a write like any other: a console another updater is sending to would take it for
  // a line of its update.
  claim = backend.Claim(console.device);
  if (claim != ClaimOutcome::Claimed) {
    return std::nullopt;
  }
  HidCaps caps;
  if (!backend.GetCaps(console.device, caps) || caps.inputReportByteLength == 0 ||
      caps.outputReportByteLength <= LENGTH_OFFSET + 1) {
    return std::nullopt;
  }
  console.read = backend.Open(path, OpenMode::Overlapped);
  if (console.read == INVALID_HID_HANDLE) {
    return std::nullopt;
  }
  OutputReport wakeUp;
  wakeUp.EnsureLength(caps.outputReportByteLength);
  wakeUp.SetReportId();
  wakeUp.SetWakeUp();
  if (!backend.Write(console.device, wakeUp.Bytes().first(caps.outputReportByteLength))) {
    return std::nullopt;
  }
  InputDispatcher dispatcher;
  std::vector<std::uint8_t> buffer(caps.inputReportByteLength);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
    std::size_t received = 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (backend.Read(console.read, buffer, left, received) != ReadOutcome::Report) {
      return std::nullopt;
    }
    const DispatchResult result = dispatcher.Dispatch(std::span(buffer).first(received), false);
    if (result.post && result.post->text) {
      return result.post->text;
    }
  }
  return std::nullopt;
}

namespace {

bool IsHidrawNode(const std::string& path) {
  return path.starts_with("/dev/hidraw");
}

bool IsBusSocket(const std::string& path) {
  return path.ends_with(".sock");
}

// The rule as the updater's package installs it, not where it sits in the source tree; a console
// switched on again is a new node, which the rule gives to the logged-in user.
std::string UdevFix() {
  return Fill(
      UiText("the udev rule {} lets the logged-in user open the console. With the rule installed, run "
             "'sudo udevadm control --reload-rules', then switch the console off and on again"),
      {TESSAVO_UDEV_RULE_PATH});
}

}  // namespace

std::string PermissionAdvice(const std::string& path) {
  if (IsHidrawNode(path)) {
    return Fill(UiText("No permission to open {} (Marvek Tessavo): {t}"), {path, UdevFix()});
  }
  if (IsBusSocket(path)) {
    return Fill(
        UiText("No permission to open {} (Marvek Tessavo): give this user read and write rights on the "
               "socket (chmod u+rw, or its group's)"),
        {path});
  }
  return Fill(UiText("No permission to open {} (Marvek Tessavo)"), {path});
}

std::string PermissionLine(const std::string& path) {
  if (IsHidrawNode(path)) {
    return std::string(
        UiText("No permission to open the console: install the udev rule, then switch it off and on"));
  }
  if (IsBusSocket(path)) {
    return std::string(
        UiText("No permission to open the console: give this user read and write rights on its socket"));
  }
  return Fill(UiText("No permission to open the console {}"), {path});
}

std::string UnreadableAdvice(const UnreadablePlace& place) {
  const std::string& path = place.path;
  const std::string& message = place.error.message;
  if (place.place != ListedPlace::BusFolder) {
    return Fill(
        UiText("Cannot read {} ({}), so no console can be found: this user must be allowed to read and "
               "enter it (ask the system's administrator)"),
        {path, message});
  }
  if (place.error.permissionDenied) {
    return Fill(
        UiText("Cannot read {} ({}), so no console can be found: give this user the right to read and "
               "enter the bus folder (chmod u+rx, or its group's)"),
        {path, message});
  }
  return Fill(
      UiText("Cannot read {} ({}), so no console can be found: the bus must be a folder this user may "
             "read (--bus, TESSAVO_BUS)"),
      {path, message});
}

std::string UnreadableLine(const UnreadablePlace& place) {
  if (!place.error.permissionDenied) {
    return Fill(UiText("Cannot read {} ({})"), {place.path, place.error.message});
  }
  return Fill(UiText("Cannot read {}: give this user the right to read and enter it"), {place.path});
}

}  // namespace tessavo
