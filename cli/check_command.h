// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>

#include "cli/cli_options.h"

namespace tessavo {
struct CheckResult;
}

namespace tessavo::cli {

// The check's findings as a person reads them: the counts, the header line and the termination
// record, the reports it makes, then every problem, each line leading with its place.
void WriteCheckSummary(std::ostream& out, const std::string& path, const CheckResult& result,
                       std::size_t reportLength);

// `tessavo-cli check FILE`: 0 when the file would be sent, 4 when it is refused.
int RunCheckCommand(const CheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tessavo::cli
