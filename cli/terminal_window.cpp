// SPDX-License-Identifier: MIT
#include "cli/terminal_window.h"

#include <filesystem>
#include <utility>

#include "transfer/data_file_check.h"
#include "transfer/update_controller.h"

namespace tessavo::cli {

TerminalWindow::TerminalWindow(EventLoop& loop, RunOutput& output, std::string dataFile)
    : m_loop(loop), m_output(output), m_dataFile(std::move(dataFile)) {}

void TerminalWindow::BeginEvent() {
  m_logShownWholeThisEvent = false;
  m_identifiedThisEvent = false;
}

void TerminalWindow::EndEvent(const DialogTexts& texts) {
  ShowTexts(texts);
  if (m_identifiedThisEvent && !m_logShownWholeThisEvent && !texts.transferLog.empty()) {
    m_output.LogPart(texts.transferLog);
  }
  m_identifiedThisEvent = false;
}

void TerminalWindow::BeginConsole() {
  m_progress = TransferProgress{};
  m_transferStart.reset();
  m_ending.reset();
}

std::optional<TerminalWindow::Ending> TerminalWindow::TakeEnding() {
  return std::exchange(m_ending, {});
}

void TerminalWindow::ShowTexts(const DialogTexts& texts) {
  if (texts.connectionText != m_shown.connectionText) {
    m_shown.connectionText = texts.connectionText;
    m_output.ConnectionText(texts.connectionText);
  }
  if (texts.transferText != m_shown.transferText) {
    m_shown.transferText = texts.transferText;
    m_output.TransferText(texts.transferText);
  }
  if (texts.transferLog == m_shown.transferLog) {
    return;
  }
  const bool appended = texts.transferLog.size() > m_shown.transferLog.size() &&
                        texts.transferLog.compare(0, m_shown.transferLog.size(), m_shown.transferLog) == 0;
  if (appended) {
    m_output.LogPart(std::string_view(texts.transferLog).substr(m_shown.transferLog.size()));
  } else if (!texts.transferLog.empty()) {
    m_output.LogPart(texts.transferLog);
  }
  m_logShownWholeThisEvent = !appended || m_shown.transferLog.empty();
  m_shown.transferLog = texts.transferLog;
}

void TerminalWindow::SetTimer() {
  m_loop.SetTimer(std::chrono::milliseconds(CONNECT_TIMER_PERIOD_MS));
}

void TerminalWindow::KillTimer() {
  m_loop.KillTimer();
}

std::optional<std::string> TerminalWindow::ChooseDataFile(const std::string& /*initialFolder*/) {
  return m_dataFile;
}

std::string TerminalWindow::ReadFolderSetting() {
  return std::filesystem::path(m_dataFile).parent_path().string();
}

void TerminalWindow::PostIdentified() {
  m_identifiedThisEvent = true;
  m_loop.PostIdentified();
}

void TerminalWindow::OnFileChecked(const CheckResult& result) {
  m_transferStart = EventLoop::Clock::now();
  m_progress = TransferProgress{};
  m_progress.reportsTotal = result.reports;
  m_output.FileChecked(m_dataFile, result);
}

std::chrono::duration<double> TerminalWindow::Elapsed() const {
  if (!m_transferStart) {
    return {};
  }
  return EventLoop::Clock::now() - *m_transferStart;
}

void TerminalWindow::OnReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytesSent) {
  m_progress.reportsSent = reportsSent;
  m_progress.payloadBytes = payloadBytesSent;
  m_progress.elapsed = Elapsed();
  m_output.Progress(m_progress);
}

NoticeShown TerminalWindow::ShowNotice(std::string_view notice) {
  m_output.Notice(notice);
  return NoticeShown::ByWindow;
}

void TerminalWindow::OnTransferEnded(TransferOutcome outcome, std::string_view reason) {
  m_progress.elapsed = Elapsed();
  m_ending = Ending{outcome, std::string(reason)};
}

}  // namespace tessavo::cli
