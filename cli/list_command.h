// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

#include "cli/cli_options.h"

namespace tessavo::cli {

// `tessavo-cli list`: every HID interface the backend sees, the consoles in update mode marked, and
// for each one this user may not open, how to allow it.
int RunListCommand(const ListOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tessavo::cli
