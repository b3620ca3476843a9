// SPDX-License-Identifier: MIT
#pragma once

// The language the system's settings give the user: the locale variables on POSIX systems, the
// user's display language on Windows.

#include "transfer/language.h"

namespace tessavo {

// Reads the process's environment: call it before other threads start.
Language SystemLanguage();

}  // namespace tessavo
