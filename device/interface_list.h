// SPDX-License-Identifier: MIT
#pragma once

// What `tessavo-cli list` shows: every HID interface the backend sees, with its ids where they could be
// read, the consoles in update mode marked, and the ones this user may not open named with the fix.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_backend.h"

namespace tessavo {

struct InterfaceInfo {
  std::string path;
  std::optional<HidAttributes> attributes;  // nothing when the interface could not be opened
  bool isConsole = false;                   // vendor 0x4242, product 0xC003
  bool permissionDenied = false;
  std::string error;  // the system's reason when it could not be opened
  HidIdentity identity;
  // The console's answer to a wake-up (only when asked for); nothing when it did not answer in time
  // or was not woken.
  std::optional<std::string> model;
  // Another updater holds the console: nothing is written to it, and it is not woken.
  bool inUse = false;
  // How taking the console for the wake-up went (only when asked for its model); nothing is written
  // unless it was Claimed.
  std::optional<ClaimOutcome> claim;
};

struct ListRequest {
  // Wake each console that this listing can claim and wait up to `identifyTimeout` for its model
  // text. Without it, nothing is written to any device.
  bool identify = false;
  std::chrono::milliseconds identifyTimeout{3000};
};

std::vector<InterfaceInfo> ListInterfaces(HidBackend& backend, const ListRequest& request = {});

// One interface of those listed: opened for its ids only (nothing is written) and closed again; a
// console another updater holds is marked in use.
InterfaceInfo ExamineInterface(HidBackend& backend, const std::string& path);

// Claims the console at `path` as an update would, wakes it and waits up to `timeout` for the text it
// answers with (its model). Nothing is written when the claim is not had: `claim` says how it went.
std::optional<std::string> AskModel(HidBackend& backend, const std::string& path,
                                    std::chrono::milliseconds timeout, ClaimOutcome& claim);

// The advice for an interface this user may not open, with the fix (the udev rule and a power cycle
// for a hidraw node, the socket's rights on the virtual bus), and the same in short for the
// connection line.
std::string PermissionAdvice(const std::string& path);
std::string PermissionLine(const std::string& path);

// The advice for a place the interfaces are listed from that this user may not read, and in short.
std::string UnreadableAdvice(const UnreadablePlace& place);
std::string UnreadableLine(const UnreadablePlace& place);

}  // namespace tessavo
