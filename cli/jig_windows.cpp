// SPDX-License-Identifier: MIT
#include "cli/exit_codes.h"
#include "cli/jig.h"

namespace tessavo::cli {

// Refuses the run at once: one line goes to err and the Usage code is returned, with no process
// started.
int RunJig(const UpdateOptions& /*options*/, const std::string& /*self*/, std::ostream& /*out*/,
           std::ostream& err) {
  err << "--all is not available on Windows yet: start one tessavo-cli per console with --device\n";
  return ToInt(ExitCode::Usage);
}

}  // namespace tessavo::cli
