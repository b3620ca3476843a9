// SPDX-License-Identifier: MIT
#include "cli/terminal_window.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "transfer/data_file_check.h"
#include "transfer/update_controller.h"

namespace tessavo::cli {

// Turns the controller's calls on its window into RunOutput events, and passes its timer requests
// to the event loop. Texts are compared with those last shown, so repeated calls with the same
// texts add nothing. The figures of the current transfer are gathered from the file check to the
// ending, and go to the update record too when there is one. BeginEvent and EndEvent must enclose
// each handled event, because the flags they manage are valid only within it.
TerminalWindow::TerminalWindow(EventLoop& loop, RunOutput& output, std::string dataFile)
    : m_loop(loop), m_output(output), m_dataFile(std::move(dataFile)) {}

void TerminalWindow::BeginEvent() {
  m_logShownWholeThisEvent = false;
  m_identifiedThisEvent = false;
}

void TerminalWindow::EndEvent(const DialogTexts& texts) {
  // Comes first: it may show the whole log and set the flag tested next, which keeps the log from
  // being printed twice.
  ShowTexts(texts);
  if (m_identifiedThisEvent && !m_logShownWholeThisEvent && !texts.transferLog.empty()) {
    m_output.LogPart(texts.transferLog);
  }
  m_identifiedThisEvent = false;
}

void TerminalWindow::BeginConsole() {
  m_progress = TransferProgress{};
  m_transferStart.reset();
  // An ending nobody took must not be credited to the next console.
  m_ending.reset();
}

std::optional<TerminalWindow::Ending> TerminalWindow::TakeEnding() {
  return std::exchange(m_ending, {});
}

void TerminalWindow::ConsoleTextArrives(std::string text) {
  m_consoleText = std::move(text);
}

void TerminalWindow::ShowTexts(const DialogTexts& texts) {
  if (texts.connectionText != m_shownConnection) {
    m_shownConnection = texts.connectionText;
    m_output.ConnectionText(texts.connectionText);
  }
  if (texts.transferText != m_shownTransfer) {
    m_shownTransfer = texts.transferText;
    m_output.TransferText(texts.transferText);
  }
  std::string_view part;
  const ShownLog::Change change = m_shownLog.Update(texts.transferLog, part);
  if (change == ShownLog::Change::None) {
    return;
  }
  const bool appended = change == ShownLog::Change::Appended;
  // The text must lead the new part to be split off. For "A\r\nB" arriving as the whole part,
  // ConsoleText gets it in one piece and nothing remains for LogPart.
  if (m_consoleText && appended && part.starts_with(*m_consoleText) && !m_consoleText->empty()) {
    m_output.ConsoleText(*m_consoleText);
    part.remove_prefix(m_consoleText->size());
  }
  m_consoleText.reset();
  if (!part.empty()) {
    m_output.LogPart(part);
  }
  m_logShownWholeThisEvent = !appended;
}

void TerminalWindow::SetTimer() {
  m_loop.SetTimer(std::chrono::milliseconds(CONNECT_TIMER_PERIOD_MS));
}

void TerminalWindow::KillTimer() {
  m_loop.KillTimer();
}

std::optional<std::string> TerminalWindow::ChooseDataFile(const std::string& /*initialFolder*/) {
  if (m_record != nullptr) {
    m_record->FileChosen(m_dataFile);
  }
  return m_dataFile;
}

std::string TerminalWindow::ReadFolderSetting() {
  // A bare file name has no parent path, so the result is then empty.
  return std::filesystem::path(m_dataFile).parent_path().string();
}

void TerminalWindow::PostIdentified() {
  m_identifiedThisEvent = true;
  m_loop.PostIdentified();
}

void TerminalWindow::OnFileChecked(const CheckResult& result) {
  // Read once, before anything is recorded or printed, so that the record and Elapsed count from
  // the same instant.
  m_transferStart = EventLoop::Clock::now();
  m_progress = TransferProgress{};
  m_progress.reportsTotal = result.reports;
  if (m_record != nullptr) {
    m_record->FileChecked(result, *m_transferStart);
  }
  m_output.FileChecked(m_dataFile, result);
}

std::chrono::duration<double> TerminalWindow::Elapsed() const {
  // No file has been checked for this console yet: the time is zero.
  if (!m_transferStart) {
    return {};
  }
  return EventLoop::Clock::now() - *m_transferStart;
}

void TerminalWindow::OnReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytesSent) {
  m_progress.reportsSent = reportsSent;
  m_progress.payloadBytes = payloadBytesSent;
  if (m_record != nullptr) {
    m_record->ReportSent(reportsSent, payloadBytesSent);
  }
  if (!m_output.ShowsProgress()) {
    // Once per report: the clock is read only for an output that shows the figure.
    return;
  }
  m_progress.elapsed = Elapsed();
  m_output.Progress(m_progress);
}

NoticeShown TerminalWindow::ShowNotice(std::string_view notice) {
  m_output.Notice(notice);
  return NoticeShown::ByWindow;
}

void TerminalWindow::OnTransferEnded(TransferOutcome outcome, std::string_view reason) {
  // Taken here as well, since OnReportSent leaves it alone when no progress is shown and the
  // summary still needs it.
  m_progress.elapsed = Elapsed();
  m_ending = Ending{outcome, std::string(reason)};
}

}  // namespace tessavo::cli
