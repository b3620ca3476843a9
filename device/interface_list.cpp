// SPDX-License-Identifier: MIT
#include "device/interface_list.h"

#include "transfer/wire_format.h"

namespace tessavo {
namespace {

bool IsConsole(const HidAttributes& attributes) {
  return attributes.vendorId == DEVICE_VENDOR_ID && attributes.productId == DEVICE_PRODUCT_ID;
}

InterfaceInfo Examine(HidBackend& backend, const std::string& path) {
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
  return info;
}

}  // namespace

std::vector<InterfaceInfo> ListInterfaces(HidBackend& backend) {
  std::vector<InterfaceInfo> interfaces;
  for (const std::string& path : backend.EnumerateInterfaces()) {
    interfaces.push_back(Examine(backend, path));
  }
  return interfaces;
}

std::string PermissionAdvice(const std::string& path) {
  std::string advice = "No permission to open " + path;
  if (path.starts_with("/dev/hidraw")) {
    advice +=
        ": install the udev rule packaging/linux/70-tessavo.rules in /etc/udev/rules.d/ (it gives the "
        "logged-in user the console 4242:c003), run 'udevadm control --reload-rules', then switch the "
        "console off and on again";
  }
  return advice;
}

}  // namespace tessavo
