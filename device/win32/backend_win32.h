// SPDX-License-Identifier: MIT
#pragma once

// The console through the Windows HID class driver: interfaces found in the device tree (device_tree.h),
// one synchronous handle for queries and writes, one overlapped handle for reads.

#include <functional>
#include <memory>

#include "device/hid_backend.h"

struct _OVERLAPPED;

namespace tessavo {

// How a pending read or write is cancelled (the system's CancelIoEx unless told): tests give a call
// of their own to have the driver finish the operation just as it is being cancelled.
using CancelPendingIo = std::function<bool(HidHandle handle, _OVERLAPPED* operation)>;

std::unique_ptr<HidBackend> MakeWin32Backend(CancelPendingIo cancel = {});

}  // namespace tessavo
