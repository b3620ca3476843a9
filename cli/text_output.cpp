// SPDX-License-Identifier: MIT
#include "cli/text_output.h"

#include "cli/human_units.h"
#include "cli/reader_language.h"
#include "cli/text_escape.h"
#include "transfer/data_file_check.h"
#include "transfer/last_attempts.h"
#include "transfer/silence_cue.h"
#include "transfer/ui_text.h"
#include "transfer/update_controller.h"

namespace tessavo::cli {
namespace {

// Our own control sequence: back to the start of the line and clear it.
constexpr std::string_view ERASE_LINE = "\r\x1b[K";

// Gives the English words; SummaryLine puts them through Said. The switch has no default, so a
// compiler can warn about an enumerator without a case, and the last return serves a value outside
// the enumeration.
std::string_view OutcomeWords(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Completed:
      return UiText("completed");
    case TransferOutcome::ConsoleError:
      return UiText("the console sent ERROR");
    case TransferOutcome::WriteFailed:
      return UiText("a report could not be written");
    case TransferOutcome::NoAnswer:
      return UiText("the console did not answer in time");
    case TransferOutcome::ConsoleGone:
      return UiText("the console went away");
    case TransferOutcome::FileRefused:
      return UiText("the data file was refused");
    case TransferOutcome::FileUnreadable:
      return UiText("the data file could not be read");
    case TransferOutcome::FileChanged:
      return UiText("the data file changed during the transfer");
    case TransferOutcome::Cancelled:
      return UiText("the transfer was stopped");
    case TransferOutcome::Interrupted:
      return UiText("the transfer was interrupted");
  }
  return UiText("ended");
}

std::string ReportsFigures(const TransferProgress& progress) {
  return Said(Fill(UiText("{} of {} reports, {} in {}"),
                   {std::to_string(progress.reportsSent), std::to_string(progress.reportsTotal),
                    FormatBytes(progress.payloadBytes), FormatDuration(progress.elapsed.count())}));
}

}  // namespace

// Builds the line from the inside out: the console's name, the reason and the figures are already
// in the reader's language when they are filled into the sentence. For console 1 without a model,
// NoAnswer, no reason and no reports, it reads "console 1: failed, the console did not answer in
// time, nothing of the file was sent", then the exit code.
std::string SummaryLine(const ConsoleSummary& summary) {
  const std::string number = std::to_string(summary.console);
  const std::string console =
      summary.model.empty()
          ? Said(Fill(UiText("console {}"), {number}))
          : Said(Fill(UiText("console {} ({})"), {number, EscapeForTerminal(summary.model)}));
  if (summary.outcome == TransferOutcome::Completed) {
    return Said(Fill(UiText("{}: completed, {}"), {console, ReportsFigures(summary.progress)}));
  }
  std::string why = Said(OutcomeWords(summary.outcome));
  // The console's ERROR and a changed file need no reason beside them: the words say it all.
  if (!summary.reason.empty() && summary.outcome != TransferOutcome::ConsoleError &&
      summary.outcome != TransferOutcome::FileChanged) {
    // Said comes first, so that it is given the reason as it was written; escaping may alter it,
    // for instance by doubling a backslash.
    why += " (" + EscapeForTerminal(Said(summary.reason)) + ")";
  }
  const std::string sent = summary.progress.reportsSent == 0
                               ? Said(UiText("nothing of the file was sent"))
                               : Said(Fill(UiText("after sending {}"), {ReportsFigures(summary.progress)}));
  return Said(Fill(UiText("{}: failed, {}, {}; exit code {}"),
                   {console, why, sent, std::to_string(ToInt(summary.exitCode))}));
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
  const std::string_view cue = SilenceCueOf(text, ReaderLanguage());
  // Entered to set a cue or to take an old one away: an empty cue passed to SetNote removes the
  // note.
  if (ShowsProgress() && (!cue.empty() || m_bar.HasNote())) {
    // Without a drawn line SetNote returns nothing, and the text is printed as an ordinary line
    // below.
    if (const std::optional<std::string> line = m_bar.SetNote(cue)) {
      m_err << ERASE_LINE << *line << std::flush;
      m_barDrawn = true;
      // Any other text ends the wait too, but has something of its own to say: the note goes and
      // the text is still printed.
      if (!cue.empty() || text == Said(TEXT_IN_PROGRESS)) {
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
  // Printed as one line whatever it contains: a CR LF inside appears as escapes here, where
  // LogPart would start a new line.
  PrintLine(m_out, "  " + EscapeForTerminal(text));
}

void TextOutput::FileChecked(const std::string& path, const CheckResult& result) {
  // The controller puts the first refusal and every warning in the transfer log; the rest is for
  // `check` to list.
  const std::uint64_t problems = result.problems.size() + result.problemsNotListed;
  // Stands before the test for quiet, so the count of a refused file is printed in quiet mode too.
  if (result.Refused() && problems > 1) {
    PrintLine(m_err, Said(Fill(UiText("{}: {} problems in all; `tessavo-cli check` lists every one"),
                               {PathForTerminal(path), std::to_string(problems)})));
  }
  if (m_options.quiet || result.Refused()) {
    return;
  }
  PrintLine(m_out, Said(Fill(UiText("Sending {}: {} lines in {} reports, {}"),
                             {PathForTerminal(path), std::to_string(result.lines),
                              std::to_string(result.reports), FormatBytes(result.payloadBytes)})));
}

void TextOutput::Progress(const TransferProgress& progress) {
  if (!ShowsProgress()) {
    return;
  }
  if (const std::optional<std::string> line = m_bar.Update(progress)) {
    // The bar goes to the error stream, so redirected standard output holds only whole lines. No
    // line end follows: the next ERASE_LINE has to find the cursor on the bar's line.
    m_err << ERASE_LINE << *line << std::flush;
    m_barDrawn = true;
  }
}

void TextOutput::ConsoleDone(const ConsoleSummary& summary) {
  // Erased first, which also clears m_barDrawn; otherwise PrintLine would try to redraw a bar that
  // Reset has just emptied. Reset is needed because the next console starts again from a low
  // count, which the bar would ignore as a step back.
  EraseBar();
  m_bar.Reset();
  PrintLine(m_out, SummaryLine(summary));
}

void TextOutput::UpdateNeededAgain(const RecordedLine& last) {
  // Also with --quiet: the technician must know before the console is sent anything.
  PrintLine(m_out, EscapeForTerminal(UpdateAgainText(last, ReaderLanguage())));
}

void TextOutput::TextsDropped(std::uint64_t count) {
  if (m_options.quiet) {
    return;
  }
  // The sentence is chosen before it is filled, so singular and plural are separate texts to
  // translate.
  const std::string_view dropped =
      count == 1
          ? UiText("  ({} message from the console dropped: they came faster than they could be shown)")
          : UiText("  ({} messages from the console dropped: they came faster than they could be shown)");
  PrintLine(m_out, Said(Fill(dropped, {std::to_string(count)})));
}

void TextOutput::Diagnostic(std::string_view line) {
  if (!m_options.verbose) {
    return;
  }
  // Our own words and the system's, naming paths the user may copy.
  PrintLine(m_err, Said(Fill(UiText("diagnostic: {}"), {PathForTerminal(line)})));
}

void TextOutput::Problem(std::string_view message) {
  // Does not look at quiet: a problem is printed in either mode.
  PrintLine(m_err, EscapeForTerminal(Said(message)));
}

void TextOutput::WaitTimedOut(std::chrono::milliseconds waited, unsigned consolesDone) {
  // FormatDuration takes seconds: 1500 ms is passed as 1.5.
  const std::string within = FormatDuration(std::chrono::duration<double>(waited).count());
  PrintLine(
      m_err,
      Said(Fill(consolesDone == 0
                    ? UiText("No console connected and identified itself within {} (--wait-timeout)")
                    : UiText("No further console connected and identified itself within {} (--wait-timeout)"),
                {within})));
}

void TextOutput::Interrupted(bool transferCutShort, const TransferProgress& progress) {
  // Same order as in ConsoleDone. The counts below come from `progress`, not from the bar, so
  // resetting it loses nothing.
  EraseBar();
  m_bar.Reset();
  if (transferCutShort) {
    PrintLine(m_err,
              Said(Fill(UiText("Interrupted: the transfer was cut short after {} of {} reports. The console "
                               "needs the update again."),
                        {std::to_string(progress.reportsSent), std::to_string(progress.reportsTotal)})));
    return;
  }
  PrintLine(m_err, Said(UiText("Interrupted: no transfer was running.")));
}

// Puts a whole line above the bar: the bar is erased, the line takes its place and the bar is
// drawn again beneath. Lines should go through here, since writing to a stream directly while a
// bar is up would append to it.
void TextOutput::PrintLine(std::ostream& stream, const std::string& line) {
  // Remembered now, because EraseBar clears the flag.
  const bool redraw = m_barDrawn;
  EraseBar();
  // Flushed before the bar returns: `stream` and m_err may be separate streams on one terminal,
  // and a buffered line would otherwise appear after the bar.
  stream << line << '\n' << std::flush;
  if (redraw) {
    // Needs no ERASE_LINE, as the line end just printed left an empty line.
    m_err << m_bar.Line() << std::flush;
    m_barDrawn = true;
  }
}

void TextOutput::EraseBar() {
  // Keeps the control sequence out of the error stream when no bar is on it, as when that stream
  // goes to a file.
  if (!m_barDrawn) {
    return;
  }
  m_err << ERASE_LINE << std::flush;
  // Only the flag changes; m_bar keeps its line, which PrintLine needs for the redraw.
  m_barDrawn = false;
}

}  // namespace tessavo::cli
