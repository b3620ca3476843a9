// SPDX-License-Identifier: MIT
#pragma once

// `tessavo-cli update FILE --all`: the jig. Every console in update mode is updated at once, each by
// a process of its own (the controller and the device layer keep process-wide state: one console per
// process). One summary line per console, prefixed by where it is plugged in; the exit code is 0 only
// when every console completed.

#include <ostream>
#include <string>

#include "cli/cli_options.h"

namespace tessavo::cli {

// `self` is this program, which the jig starts once per console.
int RunJig(const UpdateOptions& options, const std::string& self, std::ostream& out, std::ostream& err);

}  // namespace tessavo::cli
