// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>

#include "cli/cli_options.h"

namespace tessavo::cli {

// `tessavo-cli fleet RECORD...`: one row per console that the records name, its state, its last
// completed update and its last attempt. 0 when every console listed is current, 1 when one is not,
// 2 for a record or target that cannot be read (then no row is shown: a ledger with a record missing
// could call a console current that is not).
int RunFleetCommand(const FleetOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tessavo::cli
