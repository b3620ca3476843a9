// SPDX-License-Identifier: MIT
#include "cli/text_output.h"

#include "cli/human_units.h"
#include "cli/text_escape.h"
#include "transfer/data_file_check.h"
#include "transfer/last_attempts.h"
#include "transfer/silence_cue.h"
#include "transfer/update_controller.h"

namespace tessavo::cli {
namespace {

// Our own control sequence: back to the start of the line and clear it.
constexpr std::string_view ERASE_LINE = "\r\x1b[K";

std::string OutcomeWords(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Completed:
      return "completed";
    case TransferOutcome::ConsoleError:
      return "the console sent ERROR";
    case TransferOutcome::WriteFailed:
      return "a report could not be written";
    case TransferOutcome::NoAnswer:
      return "the console did not answer in time";
    case TransferOutcome::ConsoleGone:
      return "the console went away";
    case TransferOutcome::FileRefused:
      return "the data file was refused";
    case TransferOutcome::FileUnreadable:
      return "the data file could not be read";
    case TransferOutcome::FileChanged:
      return "the data file changed during the transfer";
    case TransferOutcome::Cancelled:
      return "the transfer was stopped";
    case TransferOutcome::Interrupted:
      return "the transfer was interrupted";
  }
  return "ended";
}

std::string ReportsFigures(const TransferProgress& progress) {
  return std::to_string(progress.reportsSent) + " of " + std::to_string(progress.reportsTotal) +
         " reports, " + FormatBytes(progress.payloadBytes) + " in " +
         FormatDuration(progress.elapsed.count());
}

}  // namespace

std::string SummaryLine(const ConsoleSummary& summary) {
  std::string line = "console " + std::to_string(summary.console);
  if (!summary.model.empty()) {
    line += " (" + EscapeForTerminal(summary.model) + ")";
  }
  if (summary.outcome == TransferOutcome::Completed) {
    return line + ": completed, " + ReportsFigures(summary.progress);
  }
  line += ": failed, " + OutcomeWords(summary.outcome);
  // The console's ERROR and a changed file need no reason beside them: the words say it all.
  if (!summary.reason.empty() && summary.outcome != TransferOutcome::ConsoleError &&
      summary.outcome != TransferOutcome::FileChanged) {
    line += " (" + EscapeForTerminal(summary.reason) + ")";
  }
  const std::string sent = summary.progress.reportsSent == 0
                               ? "nothing of the file was sent"
                               : "after sending " + ReportsFigures(summary.progress);
  return line + ", " + sent + "; exit code " + std::to_string(ToInt(summary.exitCode));
}

TextOutput::TextOutput(std::ostream& out, std::ostream& err, TextOutputOptions options)
    : m_out(out), m_err(err), m_options(options) {}

void TextOutput::ConnectionText(std::string_view text) {
  if (m_options.quiet || text.empty()) {
    return;
  }
  PrintLine(m_out, EscapeForTerminal(text));
}

void TextOutput::TransferText(std::string_view text) {
  // ResetCycle empties the transfer text: there is nothing to print for that.
  if (m_options.quiet || text.empty()) {
    return;
  }
  // Under a bar the wait for a silent console counts beside the figures instead of adding a line
  // a second; "Transfer in Progress..." again only takes it away.
  const std::string_view cue = SilenceCueOf(text);
  if (ShowsProgress() && (!cue.empty() || m_bar.HasNote())) {
    if (const std::optional<std::string> line = m_bar.SetNote(cue)) {
      m_err << ERASE_LINE << *line << std::flush;
      m_barDrawn = true;
      if (!cue.empty() || text == TEXT_IN_PROGRESS) {
        return;
      }
    }
  }
  PrintLine(m_out, EscapeForTerminal(text));
}

void TextOutput::LogPart(std::string_view part) {
  if (m_options.quiet) {
    return;
  }
  for (const std::string& line : LogPartLines(part)) {
    PrintLine(m_out, "  " + line);
  }
}

void TextOutput::ConsoleText(std::string_view text) {
  if (m_options.quiet) {
    return;
  }
  PrintLine(m_out, "  " + EscapeForTerminal(text));
}

void TextOutput::FileChecked(const std::string& path, const CheckResult& result) {
  // The controller puts the first refusal and every warning in the transfer log; the rest is for
  // `check` to list.
  const std::uint64_t problems = result.problems.size() + result.problemsNotListed;
  if (result.Refused() && problems > 1) {
    PrintLine(m_err, PathForTerminal(path) + ": " + std::to_string(problems) +
                         " problems in all; `tessavo-cli check` lists every one");
  }
  if (m_options.quiet || result.Refused()) {
    return;
  }
  PrintLine(m_out, "Sending " + PathForTerminal(path) + ": " + std::to_string(result.lines) + " lines in " +
                       std::to_string(result.reports) + " reports, " + FormatBytes(result.payloadBytes));
}

void TextOutput::Progress(const TransferProgress& progress) {
  if (!ShowsProgress()) {
    return;
  }
  if (const std::optional<std::string> line = m_bar.Update(progress)) {
    m_err << ERASE_LINE << *line << std::flush;
    m_barDrawn = true;
  }
}

void TextOutput::ConsoleDone(const ConsoleSummary& summary) {
  EraseBar();
  m_bar.Reset();
  PrintLine(m_out, SummaryLine(summary));
}

void TextOutput::UpdateNeededAgain(const RecordedLine& last) {
  // Also with --quiet: the technician must know before the console is sent anything.
  PrintLine(m_out, EscapeForTerminal(UpdateAgainText(last)));
}

void TextOutput::TextsDropped(std::uint64_t count) {
  if (m_options.quiet) {
    return;
  }
  PrintLine(m_out, "  (" + std::to_string(count) + (count == 1 ? " message" : " messages") +
                       " from the console dropped: they came faster than they could be shown)");
}

void TextOutput::Diagnostic(std::string_view line) {
  if (!m_options.verbose) {
    return;
  }
  // Our own words and the system's, naming paths the user may copy.
  PrintLine(m_err, "diagnostic: " + PathForTerminal(line));
}

void TextOutput::Problem(std::string_view message) {
  PrintLine(m_err, EscapeForTerminal(message));
}

void TextOutput::WaitTimedOut(std::chrono::milliseconds waited, unsigned consolesDone) {
  const std::string within =
      " within " + FormatDuration(std::chrono::duration<double>(waited).count()) + " (--wait-timeout)";
  PrintLine(m_err, consolesDone == 0 ? "No console connected and identified itself" + within
                                     : "No further console connected and identified itself" + within);
}

void TextOutput::Interrupted(bool transferCutShort, const TransferProgress& progress) {
  EraseBar();
  m_bar.Reset();
  if (transferCutShort) {
    PrintLine(m_err, "Interrupted: the transfer was cut short after " + std::to_string(progress.reportsSent) +
                         " of " + std::to_string(progress.reportsTotal) +
                         " reports. The console needs the update again.");
    return;
  }
  PrintLine(m_err, "Interrupted: no transfer was running.");
}

void TextOutput::PrintLine(std::ostream& stream, const std::string& line) {
  const bool redraw = m_barDrawn;
  EraseBar();
  stream << line << '\n' << std::flush;
  if (redraw) {
    m_err << m_bar.Line() << std::flush;
    m_barDrawn = true;
  }
}

void TextOutput::EraseBar() {
  if (!m_barDrawn) {
    return;
  }
  m_err << ERASE_LINE << std::flush;
  m_barDrawn = false;
}

}  // namespace tessavo::cli
