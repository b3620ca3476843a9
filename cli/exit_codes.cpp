// SPDX-License-Identifier: MIT
#include "cli/exit_codes.h"

#include "transfer/update_record.h"

namespace tessavo::cli {

// Translates how a transfer ended into the process's exit code and into its name for scripts.
ExitCode ExitCodeFor(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Completed:
      return ExitCode::Completed;
    case TransferOutcome::FileRefused:
    case TransferOutcome::FileUnreadable:
      return ExitCode::FileRefused;
    case TransferOutcome::Interrupted:
      return ExitCode::Interrupted;
    case TransferOutcome::ConsoleError:
    case TransferOutcome::WriteFailed:
    case TransferOutcome::NoAnswer:
    case TransferOutcome::ConsoleGone:
    case TransferOutcome::FileChanged:
    case TransferOutcome::Cancelled:
      break;
  }
  // The outcomes that break out above end here, and so would a value outside the enumerators, so
  // neither can pass for a completed transfer.
  return ExitCode::TransferFailed;
}

std::string_view OutcomeName(TransferOutcome outcome) {
  return TransferOutcomeName(outcome);
}

}  // namespace tessavo::cli
