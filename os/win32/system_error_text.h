// SPDX-License-Identifier: MIT
#pragma once

// The system's text for an error code, the one routine every message of ours that names a system
// error goes through on Windows.

#include <string>

namespace tessavo {

// The text for a code of GetLastError, as the system words it in the user's language
// ("Access is denied."), in UTF-8 and without the line end the system puts after it; a code the
// system has no text for is named by its number ("error 4711"). `code` is a DWORD.
std::string SystemErrorText(unsigned long code);

}  // namespace tessavo
