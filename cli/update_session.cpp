// SPDX-License-Identifier: MIT
#include "cli/update_session.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "device/recorded_identity.h"
#include "os/file/open_data_file.h"
#include "os/machine_name.h"
#include "transfer/data_file_check.h"
#include "transfer/shared_flags.h"
#include "transfer/ui_text.h"

namespace tessavo::cli {
namespace {

bool EndsTheRunEvenWhenKeepingGoing(TransferOutcome outcome) {
  // Every console would be refused the same file.
  return outcome == TransferOutcome::FileRefused || outcome == TransferOutcome::FileUnreadable;
}

// The terminal's device layer: a failed write is logged, one that worked is not (it is once per
// report, and the line would cost more than the rest of the report's handling).
DeviceOptions ForTerminal(DeviceOptions options) {
  options.logSuccessfulWrites = false;
  return options;
}

// The largest output report a console can announce: a file refused for a console's report length
// that this length would take is the console's fault, not the file's.
constexpr std::size_t LARGEST_OUTPUT_REPORT = 65535;

// The program that writes the terminal's lines, in the record's "program".
constexpr std::string_view CLI_PROGRAM = "tessavo-cli";

// The record's reason for a transfer cut short by Ctrl-C or SIGTERM.
constexpr std::string_view REASON_INTERRUPTED =
    UiText("the updater was interrupted before the transfer ended");

bool RefusedOnlyForThisConsole(const std::string& dataFile) {
  return !CheckDataFile(dataFile, LARGEST_OUTPUT_REPORT).Refused();
}

}  // namespace

UpdateSession::UpdateSession(HidBackend& backend, RunOutput& output, SessionSettings settings)
    : m_output(output),
      m_settings(std::move(settings)),
      m_window(m_loop, output, m_settings.dataFile),
      m_device(backend, m_loop, ForTerminal(m_settings.device)),
      m_controller(m_device, m_window),
      m_record({MachineName(), std::string(CLI_PROGRAM), TESSAVO_VERSION}, m_settings.dataFile) {
  m_window.FeedRecord(&m_record);
  m_controller.SetDataFileOpener(OpenDataFileSource);
  m_controller.SetCheckCancel(&m_interrupted);
  m_controller.SetAnswerTimeout(m_settings.device.readTimeout);
  m_controller.SetLanguage(m_settings.language);
}

ExitCode UpdateSession::Run() {
  if (m_settings.verbose) {
    m_device.Log().SetListener(
        [this](const std::string& line, std::size_t /*index*/) { m_output.Diagnostic(line); });
  }
  // Once before any console comes, so that only what other updaters append meanwhile is read while a
  // console waits for its file.
  ReadHistory();
  m_window.BeginEvent();
  m_controller.Start();
  m_window.EndEvent(m_controller.ShownTexts());
  ArmWaitDeadline();

  m_loop.Run(*this);

  m_controller.OnClose();
  // Joins the reader: nothing of the device layer runs once the run has ended.
  m_device.Shutdown();
  m_output.Finished(m_exitCode);
  return m_exitCode;
}

void UpdateSession::OnTick() {
  m_window.BeginEvent();
  m_controller.OnTimer();
  AfterEvent();
}

void UpdateSession::OnDeviceReport(const DeviceReport& report) {
  m_window.BeginEvent();
  if (report.text) {
    m_window.ConsoleTextArrives(*report.text);
  }
  m_controller.OnDeviceReport(report);
  AfterEvent();
}

void UpdateSession::OnIdentified() {
  if (!UpdateController::IdentificationInTime()) {
    // Too late: the controller says so in its log and starts nothing; the wait goes on.
    m_window.BeginEvent();
    m_controller.OnDeviceIdentified();
    AfterEvent();
    return;
  }
  m_loop.SetDeadline(std::nullopt);
  ++m_consoles;
  m_consoleInProgress = true;
  m_model = m_controller.Model();
  // Asked while the console is there: it may be gone when its update ends.
  m_record.Identified(m_settings.record != nullptr ? RecordedIdentity(m_device, m_model)
                                                   : ConsoleIdentity{.model = m_model});
  m_window.BeginConsole();
  TellUpdateNeededAgain();
  m_window.BeginEvent();
  m_controller.OnDeviceIdentified();
  AfterEvent();
}

void UpdateSession::ReadHistory() {
  if (m_settings.history == nullptr) {
    return;
  }
  if (const std::optional<std::string> problem = m_settings.history->Refresh()) {
    m_device.LogText("Update record not read: " + *problem);  // untranslated: the diagnostic log
  }
}

void UpdateSession::TellUpdateNeededAgain() {
  if (m_settings.history == nullptr) {
    return;
  }
  const std::string serial = m_device.ConnectedIdentity().serialNumber;
  if (serial.empty()) {
    return;
  }
  ReadHistory();
  if (const std::optional<RecordedLine> last = m_settings.history->UpdateNeededAgain(serial)) {
    m_output.UpdateNeededAgain(*last);
  }
}

void UpdateSession::OnInterrupt() {
  m_output.Interrupted(g_transferActive, m_window.Progress());
  // A console whose transfer began (identified, its file chosen) needs the update again: its record
  // says so. One that had not identified itself yet was sent nothing but a wake-up, and has none.
  if (m_record.TransferBegun()) {
    WriteRecord(TransferOutcome::Interrupted, std::string(REASON_INTERRUPTED));
  }
  End(ExitCode::Interrupted);
}

void UpdateSession::OnDeadline() {
  m_output.WaitTimedOut(*m_settings.waitTimeout, m_consoles);
  // The fix was printed as the search found it; the code tells a script it was not the console.
  const ExitCode none = m_device.BlockedText().empty() ? ExitCode::NoConsole : ExitCode::NoAccess;
  End(m_lastConsoleCode.value_or(none));
}

void UpdateSession::OnTextsDropped(std::uint64_t count) {
  m_output.TextsDropped(count);
}

void UpdateSession::AfterEvent() {
  m_window.EndEvent(m_controller.ShownTexts());
  if (const std::optional<TerminalWindow::Ending> ending = m_window.TakeEnding()) {
    OnConsoleDone(*ending);
  }
}

void UpdateSession::OnConsoleDone(const TerminalWindow::Ending& ending) {
  if (m_interrupted) {
    // The interrupt, already queued, says how the run ends. A check cut short by it is recorded by it
    // (interrupted); an update that ended on its own just before is recorded as it ended.
    if (ending.outcome != TransferOutcome::FileRefused) {
      WriteRecord(ending.outcome, ending.reason);
    }
    return;
  }
  if (!m_consoleInProgress) {
    // It ended before it identified itself (an ERROR in answer to the wake-up): a console all the same.
    ++m_consoles;
    m_model.clear();
    m_window.BeginConsole();
  }
  m_consoleInProgress = false;
  ExitCode code = ExitCodeFor(ending.outcome);
  std::string reason = ending.reason;
  bool endsTheRun = !m_settings.keepGoing || EndsTheRunEvenWhenKeepingGoing(ending.outcome);
  if ((m_settings.keepGoing || m_settings.oneOfMany) && ending.outcome == TransferOutcome::FileRefused &&
      RefusedOnlyForThisConsole(m_settings.dataFile)) {
    // Its output report is too short for the file: this console fails, the next may take it.
    code = ExitCode::TransferFailed;
    reason = Fill(UiText("this console's output report is too short for the file: {t}"), {reason});
    endsTheRun = !m_settings.keepGoing;
  }
  WriteRecord(ending.outcome, reason);
  m_lastConsoleCode = code;
  m_output.ConsoleDone(
      ConsoleSummary{m_consoles, m_model, ending.outcome, reason, m_window.Progress(), code});
  if (endsTheRun) {
    End(code);
    return;
  }
  if (ending.outcome != TransferOutcome::Completed) {
    // The controller waits for "EXIT" after a failed transfer; the terminal takes the next console
    // instead, once this one has been switched off.
    m_device.CloseDevice();
    m_window.BeginEvent();
    m_controller.ResetCycle();
    m_window.EndEvent(m_controller.ShownTexts());
  }
  ArmWaitDeadline();
}

void UpdateSession::WriteRecord(TransferOutcome outcome, const std::string& reason) {
  if (m_settings.record == nullptr) {
    return;
  }
  // A console that ended before it identified itself is asked now, if it is still there.
  const UpdateRecord record =
      m_record.Ended(outcome, reason, {std::chrono::system_clock::now(), EventLoop::Clock::now()},
                     RecordedIdentity(m_device, {}));
  std::string error;
  if (!m_settings.record->Append(UpdateRecordLine(record), error)) {
    m_output.Problem(Fill(UiText("The update record could not be written: {}"), {error}));
    m_recordLost = true;
  }
}

void UpdateSession::ArmWaitDeadline() {
  if (m_settings.waitTimeout) {
    m_loop.SetDeadline(EventLoop::Clock::now() + *m_settings.waitTimeout);
  }
}

void UpdateSession::End(ExitCode code) {
  // A record line that was lost is output lost, unless the run ends worse than that anyway.
  m_exitCode = m_recordLost && code == ExitCode::Completed ? ExitCode::OutputLost : code;
  m_loop.Quit();
}

}  // namespace tessavo::cli
