// SPDX-License-Identifier: MIT
#pragma once

// The system's text for an error code, the one routine every message of ours that names a system
// error goes through on Unix.

#include <string>

namespace tessavo {

// The text for an errno value, as the system words it ("Permission denied"); a code the system has
// no text for is named by its number ("Unknown error 4711"). Safe on any thread, as strerror is not.
std::string SystemErrorText(int code);

}  // namespace tessavo
