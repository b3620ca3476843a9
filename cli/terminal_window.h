// SPDX-License-Identifier: MIT
#pragma once

// The controller's window, in a terminal: the three texts become events when they change, the timer
// is the event loop's, the "file dialog" answers with the path from the command line, and the
// folder setting is the file's own folder (nothing is remembered). It also keeps the figures of the
// transfer in progress for the progress bar and the console's summary.

#include <chrono>
#include <optional>
#include <string>

#include "cli/event_loop.h"
#include "cli/run_output.h"
#include "transfer/shown_log.h"
#include "transfer/update_record_builder.h"
#include "transfer/window_port.h"

namespace tessavo::cli {

class TerminalWindow final : public WindowPort {
 public:
  struct Ending {
    TransferOutcome outcome;
    std::string reason;
  };

  TerminalWindow(EventLoop& loop, RunOutput& output, std::string dataFile);

  // The session brackets every event it hands to the controller with these. EndEvent shows what the
  // controller changed without showing it, and an identification that replaced the log with the
  // same text it held (a second console of the same model), which no comparison of texts reveals.
  void BeginEvent();
  void EndEvent(const DialogTexts& texts);

  // The event being handled carries this console text: when the controller appends it to the log,
  // it is shown as the console's text, never split at line ends inside it.
  void ConsoleTextArrives(std::string text);

  // A console identified itself: its transfer's figures start from nothing.
  void BeginConsole();
  // How the transfer ended, once, after the handler in which the controller said so.
  std::optional<Ending> TakeEnding();
  const TransferProgress& Progress() const { return m_progress; }
  // The record the controller's reports of the file and the transfer are handed to (nothing: none).
  void FeedRecord(UpdateRecordBuilder* record) { m_record = record; }

  void ShowTexts(const DialogTexts& texts) override;
  void RepaintNow() override {}
  void InvalidateLog() override {}
  void ScrollLogToEnd() override {}
  void EnableControl(ControlId /*id*/, Enable /*enable*/) override {}
  void SetProgressRange(std::uint32_t /*maximum*/) override {}
  void SetProgressPos(std::uint32_t /*position*/) override {}
  void SetTimer() override;
  void KillTimer() override;
  std::optional<std::string> ChooseDataFile(const std::string& initialFolder) override;
  std::string ReadFolderSetting() override;
  void WriteFolderSetting(const std::string& /*folder*/) override {}
  void PostIdentified() override;

  void OnFileChecked(const CheckResult& result) override;
  void OnReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytesSent) override;
  void OnTransferEnded(TransferOutcome outcome, std::string_view reason) override;
  // On stderr rather than among the log lines: it is why nothing happens.
  NoticeShown ShowNotice(std::string_view notice) override;

 private:
  std::chrono::duration<double> Elapsed() const;

  EventLoop& m_loop;
  RunOutput& m_output;
  std::string m_dataFile;
  // What was shown. Of the log only its size and last bytes are kept: the controller appends to it
  // or replaces it, and telling the two apart must not cost the whole log on every console text.
  std::string m_shownConnection;
  std::string m_shownTransfer;
  ShownLog m_shownLog;
  std::optional<std::string> m_consoleText;
  bool m_logShownWholeThisEvent = false;
  bool m_identifiedThisEvent = false;
  TransferProgress m_progress;
  std::optional<EventLoop::Clock::time_point> m_transferStart;  // from the check of the file
  std::optional<Ending> m_ending;
  UpdateRecordBuilder* m_record = nullptr;
};

}  // namespace tessavo::cli
