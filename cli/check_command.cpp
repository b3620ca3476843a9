// SPDX-License-Identifier: MIT
#include "cli/check_command.h"
#include "cli/reader_language.h"
#include "transfer/ui_text.h"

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

// Checks an update file through CheckDataFile and turns the one CheckResult into an exit code and
// either a JSON line or text for a person. RunCheckCommand settles the code before it prints, so
// each way out returns the same one whatever form the output takes. WriteCheckSummary is reached
// only for a file that was opened and checked to its end, as the other two outcomes go to `err`
// first. The helpers before it reduce the result to a list of record types and to counts by
// severity.
std::string RecordsByType(const CheckResult& result) {
  std::string text;
  for (std::size_t type = 0; type < result.recordsByType.size(); ++type) {
    if (result.recordsByType[type] == 0) {
      continue;
    }
    // The index is the digit after the S: counts of {0, 12, 0, 3} read "S1 12, S3 3", and types
    // without records are left out.
    text += (text.empty() ? "" : ", ") + std::string("S") + std::to_string(type) + " " +
            std::to_string(result.recordsByType[type]);
  }
  return text.empty() ? Said(UiText("none")) : text;
}

// Counts only what is listed in `problems`; those that `problemsNotListed` stands for are in
// neither count.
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
  out << Said(Fill(UiText("{}: {}, {} lines"),
                   {name, FormatBytes(result.fileLength), std::to_string(result.lines)}))
      << '\n';
  out << Said(Fill(
             UiText("records: {} ({}), header lines: {}"),
             {std::to_string(result.records), RecordsByType(result), std::to_string(result.headerLines)}))
      << '\n';
  out << (result.headerLine ? Said(Fill(UiText("header line: line {}"), {std::to_string(*result.headerLine)}))
                            : Said(UiText("header line: none")))
      << '\n';
  // The type is a character, so '9' gives "S9". The line is read whenever there is a type, so the
  // two must be set together.
  out << (result.terminationType ? Said(Fill(UiText("termination record: {} at line {}"),
                                             {"S" + std::string(1, *result.terminationType),
                                              std::to_string(*result.terminationLine)}))
                                 : Said(UiText("termination record: none")))
      << '\n';
  out << Said(Fill(UiText("reports: {} for an output report of {} bytes, {} payload bytes"),
                   {std::to_string(result.reports), std::to_string(reportLength),
                    std::to_string(result.payloadBytes)}))
      << '\n';

  const std::size_t refusals = CountOf(result, Severity::Refusal);
  const std::size_t warnings = CountOf(result, Severity::Warning);
  if (result.problems.empty()) {
    out << Said(UiText("problems: none")) << '\n';
  } else {
    // One has a sentence of its own, while 0 takes the plural: a single warning reads "0 refusals,
    // 1 warning".
    const std::string refused = refusals == 1 ? Said(UiText("1 refusal"))
                                              : Said(Fill(UiText("{} refusals"), {std::to_string(refusals)}));
    const std::string warned = warnings == 1 ? Said(UiText("1 warning"))
                                             : Said(Fill(UiText("{} warnings"), {std::to_string(warnings)}));
    out << Said(Fill(UiText("problems: {}, {}"), {refused, warned})) << '\n';
  }
  for (const CheckProblem& problem : result.problems) {
    const std::string text = EscapeForTerminal(Said(problem.Text()));
    // Only warnings are marked, so an unmarked line is a refusal.
    out << (problem.severity == Severity::Warning ? Said(Fill(UiText("{} (warning)"), {text})) : text)
        << '\n';
  }
  if (result.problemsNotListed != 0) {
    out << Said(Fill(UiText("... and {} more problems not listed"),
                     {std::to_string(result.problemsNotListed)}))
        << '\n';
  }
  out << (result.Refused() ? Said(Fill(UiText("{} is refused: nothing of it would be sent"), {name}))
                           : Said(Fill(UiText("{} would be sent"), {name})))
      << '\n';
}
TESSAVO_GCC_FALSE_POSITIVE_END

int RunCheckCommand(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  // A check of a large file takes a while: Ctrl-C ends it at the next block it reads.
  std::atomic<bool> interrupted{false};
  InterruptWatcher interrupts;
  // The target writes to a local flag by reference, so it must be cleared before this function
  // returns.
  interrupts.SetTarget([&interrupted] { interrupted = true; });
  const CheckResult result = CheckDataFile(options.file, options.reportLength, &interrupted);
  interrupts.ClearTarget();
  // The interrupt is asked about first: a check that was cut short gives Interrupted even if it
  // had already found a reason to refuse the file.
  const ExitCode code = result.interrupted ? ExitCode::Interrupted
                        : result.Refused() ? ExitCode::FileRefused
                                           : ExitCode::Completed;
  // This comes before the two failure branches, so with --json a file that cannot be opened or a
  // check that was interrupted is also told as an object on `out`, and `err` gets nothing.
  if (options.json) {
    Json event = CheckJson(options.file, result);
    event["report_length"] = options.reportLength;
    out << JsonLine(event) << std::flush;
    return ToInt(code);
  }
  if (!result.opened) {
    err << Said(Fill(UiText("{}: cannot open: {}"),
                     {PathForTerminal(options.file), EscapeForTerminal(result.openError)}))
        << '\n';
    return ToInt(code);
  }
  if (result.interrupted) {
    err << Said(Fill(UiText("Interrupted: the check of {} did not end"), {EscapeForTerminal(options.file)}))
        << '\n';
    return ToInt(code);
  }
  WriteCheckSummary(out, options.file, result, options.reportLength);
  out << std::flush;
  return ToInt(code);
}

}  // namespace tessavo::cli
