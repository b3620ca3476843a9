// SPDX-License-Identifier: MIT
#pragma once

// The transfer log's "want return", made sure of: Enter typed into the log stays there and never
// presses "EXIT", while Escape still reaches the dialog (which ends at any moment on Escape).

#include <windows.h>

namespace tessavo::win32 {

void KeepReturnInEdit(HWND edit);

}  // namespace tessavo::win32
