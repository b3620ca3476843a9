// SPDX-License-Identifier: MIT
#include "cli/exit_codes.h"

namespace tessavo::cli {

ExitCode ExitCodeFor(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Completed:
      return ExitCode::Completed;
    case TransferOutcome::FileRefused:
    case TransferOutcome::FileUnreadable:
      return ExitCode::FileRefused;
    case TransferOutcome::ConsoleError:
    case TransferOutcome::WriteFailed:
    case TransferOutcome::NoAnswer:
    case TransferOutcome::ConsoleGone:
    case TransferOutcome::FileChanged:
      break;
  }
  return ExitCode::TransferFailed;
}

std::string_view OutcomeName(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Completed:
      return "completed";
    case TransferOutcome::ConsoleError:
      return "console_error";
    case TransferOutcome::WriteFailed:
      return "write_failed";
    case TransferOutcome::NoAnswer:
      return "no_answer";
    case TransferOutcome::ConsoleGone:
      return "console_gone";
    case TransferOutcome::FileRefused:
      return "file_refused";
    case TransferOutcome::FileUnreadable:
      return "file_unreadable";
    case TransferOutcome::FileChanged:
      return "file_changed";
  }
  return "unknown";
}

}  // namespace tessavo::cli
