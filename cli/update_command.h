// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

#include "cli/cli_options.h"

namespace tessavo::cli {

// `tessavo-cli update FILE`: waits for a console, updates it (and, with --keep-going, every one
// after it), and returns the exit code.
int RunUpdateCommand(const UpdateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tessavo::cli
