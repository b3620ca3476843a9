// SPDX-License-Identifier: MIT
#pragma once

// The messages the main dialog gets besides the system's.

#include <windows.h>

namespace tessavo::win32 {

// From the reader thread: WPARAM the status byte, LPARAM an owned heap copy of the DeviceReport,
// which the handler deletes.
inline constexpr UINT WM_DEVICE_REPORT = WM_USER + 1;
// From the dialog to itself once the console has identified itself; no parameters.
inline constexpr UINT WM_DEVICE_IDENTIFIED = WM_USER + 2;

}  // namespace tessavo::win32
