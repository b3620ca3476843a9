// SPDX-License-Identifier: MIT
#pragma once

// Everything an update run reports, as events: the terminal prints them as lines (and a progress
// bar), --json prints one object per event. The session and the terminal window call these from the
// event loop's handlers only: one call at a time, on the loop's thread or the reader's.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/exit_codes.h"
#include "transfer/window_port.h"

namespace tessavo {
struct CheckResult;
struct RecordedLine;
}  // namespace tessavo

namespace tessavo::cli {

struct TransferProgress {
  std::uint32_t reportsSent = 0;   // data reports the console took or was sent
  std::uint64_t reportsTotal = 0;  // what the check counted for the whole file
  std::uint64_t payloadBytes = 0;
  std::chrono::duration<double> elapsed{};  // since the transfer started
};

struct ConsoleSummary {
  unsigned console = 0;  // 1 for the first console identified in this run
  std::string model;     // its identification text
  TransferOutcome outcome = TransferOutcome::Completed;
  std::string reason;
  TransferProgress progress;
  ExitCode exitCode = ExitCode::Completed;
};

class RunOutput {
 public:
  virtual ~RunOutput() = default;

  // The controller's texts, each time they change.
  virtual void ConnectionText(std::string_view text) = 0;
  virtual void TransferText(std::string_view text) = 0;
  // What was newly added to the transfer log (or the whole log when it was replaced).
  virtual void LogPart(std::string_view part) = 0;
  // A console text as it was added to the log during a transfer: every byte of it is the console's,
  // so none of it (CR and LF included) may act as a line end of ours.
  virtual void ConsoleText(std::string_view text) = 0;

  virtual void FileChecked(const std::string& path, const CheckResult& result) = 0;
  virtual void Progress(const TransferProgress& progress) = 0;
  // False when Progress would show nothing (no bar): the figures are then not gathered per report.
  virtual bool ShowsProgress() const { return true; }
  virtual void ConsoleDone(const ConsoleSummary& summary) = 0;
  // The console that identified itself did not complete its last update, as the record says (its
  // last line there): said before anything of the file is sent to it.
  virtual void UpdateNeededAgain(const RecordedLine& last) = 0;
  // Console texts that came faster than they could be shown, and were dropped unshown.
  virtual void TextsDropped(std::uint64_t count) = 0;
  // A line of the diagnostic log (--verbose).
  virtual void Diagnostic(std::string_view line) = 0;
  // Something that stops the run before or between consoles ("cannot open FILE: ...").
  virtual void Problem(std::string_view message) = 0;
  // A console is there but cannot be taken (no permission, another updater has it): said once, also
  // without --verbose, for it would otherwise look like a wait for a console that never comes.
  virtual void Notice(std::string_view message) { Problem(message); }
  virtual void WaitTimedOut(std::chrono::milliseconds waited, unsigned consolesDone) = 0;
  virtual void Interrupted(bool transferCutShort, const TransferProgress& progress) = 0;
  virtual void Finished(ExitCode code) = 0;
};

}  // namespace tessavo::cli
