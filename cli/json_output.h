// SPDX-License-Identifier: MIT
#pragma once

// An update run for scripts (--json): one JSON object per line on stdout for every event, the last
// one {"event":"exit","code":N}. Nothing else is printed on stdout.

#include <ostream>

#include "cli/json_events.h"
#include "cli/run_output.h"

namespace tessavo::cli {

class JsonOutput final : public RunOutput {
 public:
  JsonOutput(std::ostream& out, bool verbose);

  void ConnectionText(std::string_view text) override;
  void TransferText(std::string_view text) override;
  void LogPart(std::string_view part) override;
  void ConsoleText(std::string_view text) override;
  void FileChecked(const std::string& path, const CheckResult& result) override;
  void Progress(const TransferProgress& progress) override;
  void ConsoleDone(const ConsoleSummary& summary) override;
  void UpdateNeededAgain(const RecordedLine& last) override;
  void TextsDropped(std::uint64_t count) override;
  void Diagnostic(std::string_view line) override;
  void Problem(std::string_view message) override;
  void Notice(std::string_view message) override;
  void WaitTimedOut(std::chrono::milliseconds waited, unsigned consolesDone) override;
  void Interrupted(bool transferCutShort, const TransferProgress& progress) override;
  void Finished(ExitCode code) override;

 private:
  void Emit(const char* event, const Json& fields);

  std::ostream& m_out;
  bool m_verbose;
};

}  // namespace tessavo::cli
