// SPDX-License-Identifier: MIT
#pragma once

// An update run as a person reads it in a terminal: each new connection or transfer text on a line
// of its own, exactly as the controller words it; the transfer log's new lines indented beneath;
// one summary line per console; on a terminal, a progress bar on stderr while a transfer runs.
// Everything that came from outside is escaped before it is printed.

#include <ostream>
#include <string>

#include "cli/progress_bar.h"
#include "cli/run_output.h"

namespace tessavo::cli {

struct TextOutputOptions {
  bool quiet = false;        // only the summaries and what went wrong
  bool verbose = false;      // the diagnostic log too
  bool progressBar = false;  // stderr is a terminal
};

// "console 1 (Marvek TESSAVO A4): completed, 272 reports, 596 kB in 1.3 s"
std::string SummaryLine(const ConsoleSummary& summary);

class TextOutput final : public RunOutput {
 public:
  TextOutput(std::ostream& out, std::ostream& err, TextOutputOptions options);

  void ConnectionText(std::string_view text) override;
  void TransferText(std::string_view text) override;
  void LogPart(std::string_view part) override;
  void ConsoleText(std::string_view text) override;
  void FileChecked(const std::string& path, const CheckResult& result) override;
  void Progress(const TransferProgress& progress) override;
  bool ShowsProgress() const override { return !m_options.quiet && m_options.progressBar; }
  void ConsoleDone(const ConsoleSummary& summary) override;
  void UpdateNeededAgain(const RecordedLine& last) override;
  void TextsDropped(std::uint64_t count) override;
  void Diagnostic(std::string_view line) override;
  void Problem(std::string_view message) override;
  void WaitTimedOut(std::chrono::milliseconds waited, unsigned consolesDone) override;
  void Interrupted(bool transferCutShort, const TransferProgress& progress) override;
  void Finished(ExitCode /*code*/) override {}

 private:
  // A whole line on `stream`, with the bar taken away first and drawn again beneath it.
  void PrintLine(std::ostream& stream, const std::string& line);
  void EraseBar();

  std::ostream& m_out;
  std::ostream& m_err;
  TextOutputOptions m_options;
  ProgressBar m_bar;
  bool m_barDrawn = false;
};

}  // namespace tessavo::cli
