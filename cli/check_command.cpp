// SPDX-License-Identifier: MIT
#include "cli/check_command.h"

#include <atomic>

#include "cli/exit_codes.h"
#include "cli/human_units.h"
#include "cli/interrupt_watcher.h"
#include "cli/json_events.h"
#include "cli/text_escape.h"
#include "os/file/open_data_file.h"
#include "transfer/data_file_check.h"
#include "transfer/gcc_false_positive.h"

namespace tessavo::cli {
namespace {

std::string RecordsByType(const CheckResult& result) {
  std::string text;
  for (std::size_t type = 0; type < result.recordsByType.size(); ++type) {
    if (result.recordsByType[type] == 0) {
      continue;
    }
    text += (text.empty() ? "" : ", ") + std::string("S") + std::to_string(type) + " " +
            std::to_string(result.recordsByType[type]);
  }
  return text.empty() ? "none" : text;
}

std::size_t CountOf(const CheckResult& result, Severity severity) {
  std::size_t count = 0;
  for (const CheckProblem& problem : result.problems) {
    count += problem.severity == severity ? 1 : 0;
  }
  return count;
}

}  // namespace

// GCC 12 sees the concatenated "line N" texts overlap (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
void WriteCheckSummary(std::ostream& out, const std::string& path, const CheckResult& result,
                       std::size_t reportLength) {
  const std::string name = PathForTerminal(path);
  out << name << ": " << FormatBytes(result.fileLength) << ", " << result.lines << " lines\n";
  out << "records: " << result.records << " (" << RecordsByType(result)
      << "), header lines: " << result.headerLines << '\n';
  out << "header line: " << (result.headerLine ? "line " + std::to_string(*result.headerLine) : "none")
      << '\n';
  out << "termination record: "
      << (result.terminationType ? "S" + std::string(1, *result.terminationType) + " at line " +
                                       std::to_string(*result.terminationLine)
                                 : std::string("none"))
      << '\n';
  out << "reports: " << result.reports << " for an output report of " << reportLength << " bytes, "
      << result.payloadBytes << " payload bytes\n";

  const std::size_t refusals = CountOf(result, Severity::Refusal);
  const std::size_t warnings = CountOf(result, Severity::Warning);
  if (result.problems.empty()) {
    out << "problems: none\n";
  } else {
    out << "problems: " << refusals << (refusals == 1 ? " refusal, " : " refusals, ") << warnings
        << (warnings == 1 ? " warning" : " warnings") << '\n';
  }
  for (const CheckProblem& problem : result.problems) {
    out << EscapeForTerminal(problem.Text()) << (problem.severity == Severity::Warning ? " (warning)" : "")
        << '\n';
  }
  if (result.problemsNotListed != 0) {
    out << "... and " << result.problemsNotListed << " more problems not listed\n";
  }
  out << (result.Refused() ? name + " is refused: nothing of it would be sent" : name + " would be sent")
      << '\n';
}
TESSAVO_GCC_FALSE_POSITIVE_END

int RunCheckCommand(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  // A check of a large file takes a while: Ctrl-C ends it at the next block it reads.
  std::atomic<bool> interrupted{false};
  InterruptWatcher interrupts;
  interrupts.SetTarget([&interrupted] { interrupted = true; });
  const CheckResult result = CheckDataFile(options.file, options.reportLength, &interrupted);
  interrupts.ClearTarget();
  const ExitCode code = result.interrupted ? ExitCode::Interrupted
                        : result.Refused() ? ExitCode::FileRefused
                                           : ExitCode::Completed;
  if (options.json) {
    Json event = CheckJson(options.file, result);
    event["report_length"] = options.reportLength;
    out << JsonLine(event) << std::flush;
    return ToInt(code);
  }
  if (!result.opened) {
    err << PathForTerminal(options.file) << ": cannot open: " << EscapeForTerminal(result.openError) << '\n';
    return ToInt(code);
  }
  if (result.interrupted) {
    err << "Interrupted: the check of " << EscapeForTerminal(options.file) << " did not end\n";
    return ToInt(code);
  }
  WriteCheckSummary(out, options.file, result, options.reportLength);
  out << std::flush;
  return ToInt(code);
}

}  // namespace tessavo::cli
