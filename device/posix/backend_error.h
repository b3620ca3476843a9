// SPDX-License-Identifier: MIT
#pragma once

// The Unix backends keep the error of their last call per thread, as the system keeps errno, so that
// the UI thread's diagnostic line is never about the reader thread's last read.

#include <string_view>

#include "device/hid_backend.h"

namespace tessavo {

// Records `code` (an errno value, 0 after success) as the calling thread's last backend error.
void RecordBackendError(int code);
// Records `code` with a more precise reason after the system's text ("Bad message (long item ...)").
void RecordBackendError(int code, std::string_view reason);
// Records errno as it is now.
void RecordErrno();
HidError LastBackendError();

}  // namespace tessavo
