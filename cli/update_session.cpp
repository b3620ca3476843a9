// SPDX-License-Identifier: MIT
#include "cli/update_session.h"

#include <utility>

#include "device/file/open_data_file.h"
#include "transfer/data_file_check.h"
#include "transfer/shared_flags.h"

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

bool RefusedOnlyForThisConsole(const std::string& dataFile) {
  return !CheckDataFile(dataFile, LARGEST_OUTPUT_REPORT).Refused();
}

}  // namespace

UpdateSession::UpdateSession(HidBackend& backend, RunOutput& output, SessionSettings settings)
    : m_output(output),
      m_settings(std::move(settings)),
      m_window(m_loop, output, m_settings.dataFile),
      m_device(backend, m_loop, ForTerminal(m_settings.device)),
      m_controller(m_device, m_window) {
  m_controller.SetDataFileOpener(OpenDataFileSource);
  m_controller.SetCheckCancel(&m_interrupted);
}

ExitCode UpdateSession::Run() {
  if (m_settings.verbose) {
    m_device.Log().SetListener(
        [this](const std::string& line, std::size_t /*index*/) { m_output.Diagnostic(line); });
  }
  m_window.BeginEvent();
  m_controller.Start();
  m_window.EndEvent(m_controller.Texts());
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
  if (m_settings.record != nullptr) {
    // Before the controller opens the file: the record names what this console is sent.
    m_fingerprint = FingerprintFile(m_settings.dataFile);
    m_identity = m_device.ConnectedIdentity();
  }
  m_window.BeginConsole();
  m_window.BeginEvent();
  m_controller.OnDeviceIdentified();
  AfterEvent();
}

void UpdateSession::OnInterrupt() {
  m_output.Interrupted(g_transferActive, m_window.Progress());
  End(ExitCode::Interrupted);
}

void UpdateSession::OnDeadline() {
  m_output.WaitTimedOut(*m_settings.waitTimeout, m_consoles);
  End(m_lastConsoleCode.value_or(ExitCode::NoConsole));
}

void UpdateSession::OnTextsDropped(std::uint64_t count) {
  m_output.TextsDropped(count);
}

void UpdateSession::AfterEvent() {
  m_window.EndEvent(m_controller.Texts());
  if (const std::optional<TerminalWindow::Ending> ending = m_window.TakeEnding()) {
    OnConsoleDone(*ending);
  }
}

void UpdateSession::OnConsoleDone(const TerminalWindow::Ending& ending) {
  if (m_interrupted) {
    // The check that ended this console was cut short by Ctrl-C: the interrupt, already queued, says so.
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
    reason = "this console's output report is too short for the file: " + reason;
    endsTheRun = !m_settings.keepGoing;
  }
  WriteRecord(ending, reason);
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
    m_window.EndEvent(m_controller.Texts());
  }
  ArmWaitDeadline();
}

void UpdateSession::WriteRecord(const TerminalWindow::Ending& ending, const std::string& reason) {
  if (m_settings.record == nullptr) {
    return;
  }
  // A console that ended before it identified itself is asked now, if it is still there.
  const HidIdentity identity = m_identity ? *m_identity : m_device.ConnectedIdentity();
  const TransferProgress progress = m_window.Progress();
  UpdateRecord record;
  record.time = std::chrono::system_clock::now();
  record.model = m_model;
  record.port = identity.port;
  record.serialNumber = identity.serialNumber;
  record.file = m_settings.dataFile;
  record.fingerprint = m_fingerprint ? m_fingerprint : FingerprintFile(m_settings.dataFile);
  record.outcome = ending.outcome;
  record.reason = reason;
  record.reportsSent = progress.reportsSent;
  record.reportsTotal = progress.reportsTotal;
  record.payloadBytes = progress.payloadBytes;
  record.seconds = progress.elapsed.count();
  record.updaterVersion = TESSAVO_VERSION;
  m_fingerprint.reset();
  m_identity.reset();
  std::string error;
  if (!m_settings.record->Append(UpdateRecordLine(record), error)) {
    m_output.Problem("The update record could not be written: " + error);
  }
}

void UpdateSession::ArmWaitDeadline() {
  if (m_settings.waitTimeout) {
    m_loop.SetDeadline(EventLoop::Clock::now() + *m_settings.waitTimeout);
  }
}

void UpdateSession::End(ExitCode code) {
  m_exitCode = code;
  m_loop.Quit();
}

}  // namespace tessavo::cli
