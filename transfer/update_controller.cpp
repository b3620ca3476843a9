// SPDX-License-Identifier: MIT
#include "transfer/update_controller.h"
#include "transfer/last_attempts.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "transfer/data_file_check.h"
#include "transfer/device_text.h"
#include "transfer/silence_cue.h"
#include "transfer/srecord.h"
#include "transfer/text_catalogue.h"
#include "transfer/ui_text.h"

namespace tessavo {
namespace {

constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view LOG_ACK_WITHOUT_FILE = UiText("Answer without an open data file: nothing sent");
constexpr std::string_view LOG_LATE_IDENTIFICATION =
    UiText("Identification after the console was given up: ignored (switch it off and on again)");
constexpr std::string_view LOG_NOT_WRITTEN = UiText("Nothing written: the update was stopped");

// Judges each record the batcher places as the check did: whole, ended by a line end, and an S-record
// whose digits, count and checksum hold.
class RecordValidator final : public RecordObserver {
 public:
  void OnRecord(const RecordSeen& record) override {
    if (record.endedByEof || record.bytes.size() != record.length) {
      m_allSound = false;
      return;
    }
    if (!record.isHeader && record.bytes.front() == 'S' && !IsSoundSRecord(record.bytes)) {
      m_allSound = false;
    }
  }
  bool AllSound() const { return m_allSound; }

 private:
  bool m_allSound = true;
};

std::uint32_t ClampToU32(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

UpdateController::UpdateController(DevicePort& device, WindowPort& window)
    : m_device(device), m_window(window) {}

void UpdateController::Start() {
  g_readerRunning = false;
  g_suppressNextAck = false;
  ResetCycle();
}

void UpdateController::ResetCycle() {
  m_window.EnableControl(ControlId::TransferButton, Enable::No);
  g_transferRequested = false;
  g_connState = ConnState::AwaitRemoval;
  DropPreparedReport();
  m_batcher.SetAwaitingHeader();
  g_transferActive = false;
  m_awaitingExit = false;
  m_window.SetTimer();
  m_texts.transferText.clear();
  ShowTexts();
  m_window.ScrollLogToEnd();
}

void UpdateController::OnTimer() {
  // A tick that comes while the window closes would search again, and wake a console that is in
  // the middle of its transfer.
  if (m_closed) {
    return;
  }
  switch (g_connState.Load()) {
    case ConnState::AwaitRemoval:
      if (m_device.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID)) {
        m_texts.connectionText = TEXT_SWITCH_OFF;
        ShowTexts();
        m_window.RepaintNow();
      } else {
        g_connState = ConnState::Searching;
      }
      return;

    case ConnState::Searching:
      // The reader of the previous connection has not ended yet.
      if (g_readerRunning) {
        return;
      }
      if (m_device.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID)) {
        m_texts.connectionText = TEXT_CONNECTED;
        m_report.EnsureLength(m_device.OutputReportByteLength());
        // A new console answers for itself: an answer left to swallow from the last one must not
        // swallow its answer to the second wake-up and stall its transfer.
        g_suppressNextAck = false;
        m_writesStopped = false;
        m_lateIdentificationTold = false;
        SendWakeUp();
        // Both before the thread starts: a reader that sees Searching ends at once.
        g_readerArmed = true;
        g_connState = ConnState::Connected;
        m_device.StartReader();
        m_window.EnableControl(ControlId::TransferButton, Enable::No);
        g_idleTicks = 0;
      } else {
        // "Switch on" cannot be followed with a lit console another updater holds, nor help with a
        // console this user may not open.
        if (m_device.InUseElsewhere()) {
          m_texts.connectionText = TEXT_IN_USE_ELSEWHERE;
        } else if (std::string blocked = m_device.BlockedText(); !blocked.empty()) {
          m_texts.connectionText = std::move(blocked);
        } else {
          m_texts.connectionText = TEXT_SWITCH_ON;
        }
      }
      ShowNotices();
      ShowTexts();
      m_window.RepaintNow();
      return;

    case ConnState::Connected:
    default:
      if (m_awaitingExit) {
        WatchPresenceAfterAbort();
        return;
      }
      if (g_transferRequested) {
        CountSilence();
        return;
      }
      if (g_idleTicks > IDENTIFICATION_IDLE_TICKS) {
        g_connState = ConnState::AwaitRemoval;
      } else {
        ++g_idleTicks;
      }
      return;
  }
}

void UpdateController::WatchPresenceAfterAbort() {
  const std::string_view text =
      m_device.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID) ? TEXT_CONNECTED : TEXT_DISCONNECTED;
  if (m_texts.connectionText == text) {
    return;
  }
  m_texts.connectionText = text;
  ShowTexts();
  m_window.RepaintNow();
}

void UpdateController::OnDeviceReport(const DeviceReport& report) {
  // What restarts the device layer's answer time-out ends the wait: a status of the table, a text.
  if (report.status == STATUS_ACK || report.status == STATUS_REPEAT || report.status == STATUS_TEXT_END ||
      report.status == STATUS_TEXT_ONLY) {
    SilenceEnded();
  }
  // Only one request can be on its way: the reader waits to be armed again after it.
  if (m_holding && g_transferActive && (report.status == STATUS_ACK || report.status == STATUS_REPEAT)) {
    m_heldAnswer = report;
    return;
  }
  switch (report.status) {
    case STATUS_ACK:
      if (g_suppressNextAck.exchange(false)) {
        return;
      }
      SendNextBatch(Batch::Next);
      return;

    case STATUS_REPEAT:
      AppendLog(LOG_REPEAT);
      if (!g_suppressNextAck.exchange(false)) {
        SendNextBatch(Batch::Again);
      }
      RefreshLog();
      return;

    case STATUS_ERROR:
      // Also with no transfer active (an ERROR in answer to a wake-up): the window shows the abort.
      AbortTransfer(TransferOutcome::ConsoleError, LOG_ERROR);
      return;

    case STATUS_TEXT_END:
    case STATUS_TEXT_ONLY: {
      const std::string text = report.text.value_or(std::string());
      if (g_transferActive) {
        m_texts.transferLog += text;
        m_shown.transferLog += text;
        RefreshLog();
        return;
      }
      if (!IsIdentificationText(text)) {
        return;
      }
      if (!IdentificationInTime() || m_writesStopped) {
        RefuseLateIdentification();
        return;
      }
      m_model = text;
      m_texts.transferLog = text;
      m_texts.transferLog += CRLF;
      m_shown.transferLog = m_texts.transferLog;
      // A new console: the outcome and the bar of the last one would read as its own.
      m_texts.transferText.clear();
      m_window.SetProgressPos(0);
      m_window.PostIdentified();
      RefreshLog();
      return;
    }

    default:
      // A status no table names answers nothing: the reader goes on waiting for the real answer
      // (bounded by its time-out), instead of leaving the transfer stalled for ever.
      if (report.origin == ReportOrigin::Console) {
        g_readerArmed = true;
        return;
      }
      // The reader's own status 0: during a transfer the console will not answer again, so the
      // transfer ends here rather than waiting for ever.
      if (!g_transferActive) {
        return;
      }
      if (report.origin == ReportOrigin::TimedOut) {
        AbortTransfer(TransferOutcome::NoAnswer, REASON_NO_ANSWER);
      } else {
        AbortTransfer(TransferOutcome::ConsoleGone, REASON_CONSOLE_GONE);
      }
      return;
  }
}

bool UpdateController::IdentificationInTime() {
  return g_connState.Load() == ConnState::Connected && !g_transferActive;
}

void UpdateController::OnDeviceIdentified() {
  // A tick may have given the console up between the text and this message: a transfer then
  // would run with no deadline the ticks keep and no reader once the console is gone.
  if (!IdentificationInTime() || m_writesStopped) {
    RefuseLateIdentification();
    return;
  }
  g_transferRequested = true;
  StartTransfer();
}

void UpdateController::RefuseLateIdentification() {
  m_device.LogText(LOG_LATE_IDENTIFICATION);
  // After "Stop" the console is left alone on purpose: that is no late identification to explain.
  if (m_writesStopped || m_lateIdentificationTold) {
    return;
  }
  m_lateIdentificationTold = true;
  // Told as the device layer's notices are: the terminal has a place of its own for it.
  if (m_window.ShowNotice(Localise(m_language, HINT_NAMED_TOO_LATE)) == NoticeShown::ByWindow) {
    return;
  }
  AppendLog(HINT_NAMED_TOO_LATE);
  RefreshLog();
}

void UpdateController::StartTransfer() {
  const std::string folder = m_window.ReadFolderSetting();
  const std::optional<std::string> path = m_window.ChooseDataFile(folder);
  if (!path) {
    AppendLog(HINT_NO_FILE_CHOSEN);
    RefreshLog();
    g_connState = ConnState::AwaitRemoval;
    return;
  }
  // The whole file is checked before anything of it goes out: a file that cannot be sent whole is
  // refused with nothing sent. The file stays open: what is sent is read from the file just checked.
  if (!CheckBeforeSending(*path)) {
    g_connState = ConnState::AwaitRemoval;
    return;
  }

  if (!SendWakeUp()) {
    AbortTransfer(TransferOutcome::WriteFailed, REASON_WRITE_FAILED);
    return;
  }

  m_window.WriteFolderSetting(folder);
  ShowTexts();
  m_window.InvalidateLog();

  m_fileLength = ClampToU32(m_file.Length());
  m_bytesSent = 0;
  m_reportsSent = 0;
  m_payloadBytesSent = 0;
  // The bar counts reports, over exactly as many as the check counted, so that it is full at the end.
  m_window.SetProgressRange(m_reportsTotal);
  m_window.SetProgressPos(0);

  g_transferActive = true;
  m_silentTicks = 0;
  m_window.EnableControl(ControlId::Exit, Enable::No);

  m_texts.transferText = TEXT_IN_PROGRESS;
  ShowTexts();
  m_window.RepaintNow();
  m_window.ScrollLogToEnd();

  m_window.EnableControl(ControlId::TransferButton, Enable::No);
  // The reader now waits for the console's answer to the second wake-up.
  g_readerArmed = true;
}

void UpdateController::CountSilence() {
  // A request held while the user is asked is an answer that came: the console is not silent.
  if (!g_transferActive || m_heldAnswer) {
    return;
  }
  ++m_silentTicks;
  if (m_silentTicks < SILENCE_CUE_TICKS) {
    return;
  }
  const std::string text =
      TransferTextWhileSilent(m_silentTicks / (1000 / CONNECT_TIMER_PERIOD_MS), m_answerTimeout);
  if (text == m_texts.transferText) {
    return;
  }
  m_texts.transferText = text;
  ShowTexts();
}

void UpdateController::SilenceEnded() {
  // The transfer line says that the updater waits from the tick that reached the cue's count on.
  const bool silenceShown = std::exchange(m_silentTicks, 0) >= SILENCE_CUE_TICKS;
  if (!silenceShown || !g_transferActive) {
    return;
  }
  m_texts.transferText = TEXT_IN_PROGRESS;
  ShowTexts();
}

bool UpdateController::CheckBeforeSending(const std::string& path) {
  CheckResult result;
  if (!m_openDataFile) {
    result.openError = UiText("no way to open a data file was given");
  } else if (std::unique_ptr<DataFileSource> source = m_openDataFile(path, result.openError)) {
    m_file.SetCancel(m_checkCancel);
    m_file.Attach(std::move(source));
    if (m_file.Rewind()) {
      result = CheckData(m_file, m_device.OutputReportByteLength());
    } else {
      result.openError = UiText("cannot read from the start of the file");
    }
  }
  // The transfer starts again from the first byte of the same open file.
  if (result.opened && !result.Refused() && !m_file.Rewind()) {
    result.opened = false;
    result.openError = UiText("cannot read from the start of the file");
  }
  m_window.OnFileChecked(result);
  if (result.Refused()) {
    m_file.Close();
    const std::string reason =
        !result.opened ? Fill(UiText("{}: {t}"), {path, result.openError}) : result.FirstRefusal()->Text();
    // "Transfer aborted" alone would read like a half-sent update.
    AppendLog(result.opened ? Fill(UiText("Nothing was sent: {}: {t}"), {path, reason})
                            : Fill(UiText("Nothing was sent: {t}"), {reason}));
    m_texts.transferText = TEXT_ABORTED;
    RefreshLog();
    m_window.OnTransferEnded(result.opened ? TransferOutcome::FileRefused : TransferOutcome::FileUnreadable,
                             reason);
    return false;
  }
  m_checked = std::move(result.content);
  m_reportsFilled = 0;
  DropPreparedReport();
  for (const CheckProblem& problem : result.problems) {
    AppendLog(Fill(UiText("Warning: {t}"), {problem.Text()}));
  }
  m_reportsTotal = ClampToU32(result.reports);
  return true;
}

void UpdateController::SendNextBatch(Batch batch) {
  if (batch == Batch::Again && !m_batcher.HeaderJustSent()) {
    // The report goes out again unchanged (a REPEAT after the header line means "next" instead).
    if (!Write(m_report)) {
      if (g_transferActive) {
        AbortTransfer(TransferOutcome::WriteFailed, REASON_WRITE_FAILED);
      }
      return;
    }
    g_readerArmed = true;
    return;
  }
  if (!m_file.IsOpen()) {
    // Not an answer to anything this updater sent (a console that answers before it is asked, or
    // after an abort): the answer still to come must be read.
    m_device.LogText(LOG_ACK_WITHOUT_FILE);
    g_readerArmed = true;
    return;
  }

  // The first report of a transfer has had no time to be prepared.
  if (m_next.prepared == Prepared::Nothing) {
    PrepareNextReport();
  }
  // From here the fill counts, as if it had been made now.
  const NextReport next = std::exchange(m_next, {});
  m_batcher = next.batcher;
  const std::uint16_t reportPos = m_batcher.ReportPos();
  std::copy(m_nextReport.Bytes().begin() + PAYLOAD_OFFSET, m_nextReport.Bytes().begin() + reportPos,
            m_report.Bytes().begin() + PAYLOAD_OFFSET);
  switch (next.prepared) {
    case Prepared::Unreadable:
      // A read that failed ends the filling early, wherever it happened: unreadable, not changed.
      AbortTransfer(TransferOutcome::FileUnreadable, REASON_FILE_UNREADABLE_AT_END);
      return;
    case Prepared::Changed:
      AbortTransfer(TransferOutcome::FileChanged, REASON_FILE_CHANGED);
      return;
    case Prepared::End:
      // ... and of a file that is still the one opened.
      if (m_file.ChangeSeen() || m_file.Changed()) {
        AbortTransfer(TransferOutcome::FileChanged, REASON_FILE_CHANGED);
        return;
      }
      CompleteTransfer();
      return;
    case Prepared::Ready:
    case Prepared::Nothing:
      break;
  }
  // The system is asked about the file before the last checked report (the one that ends the update
  // on the console) goes out: never once a report.
  ++m_reportsFilled;
  if (m_file.ChangeSeen() || (m_reportsFilled == m_checked.reportDigests.size() && m_file.Changed())) {
    AbortTransfer(TransferOutcome::FileChanged, REASON_FILE_CHANGED);
    return;
  }
  if (!g_transferActive) {
    return;
  }

  m_report.SetPayloadLength(static_cast<std::uint16_t>(reportPos - PAYLOAD_OFFSET));
  if (!Write(m_report)) {
    AbortTransfer(TransferOutcome::WriteFailed, REASON_WRITE_FAILED);
    return;
  }
  g_readerArmed = true;

  // The byte estimate is kept for those who read it; the bar counts the reports.
  m_bytesSent += static_cast<std::uint32_t>(reportPos) + 2U;
  ++m_reportsSent;
  m_window.SetProgressPos(std::min(m_reportsSent, m_reportsTotal));
  m_payloadBytesSent += reportPos - PAYLOAD_OFFSET;
  m_window.OnReportSent(m_reportsSent, m_payloadBytesSent);

  // A repeat of this report carries 0 right behind its payload (when that byte is in the buffer).
  if (reportPos < m_report.Capacity()) {
    m_report.Bytes()[reportPos] = 0;
  }
  if (g_transferActive && m_file.IsOpen()) {
    PrepareNextReport();
  }
}

void UpdateController::PrepareNextReport() {
  // Both buffers as long: the fill's bound, and so its grouping, is the report's own.
  m_nextReport.EnsureLength(m_report.Capacity());
  m_next.batcher = m_batcher;
  // Every record is judged again as it is placed: nothing the check did not pass may go out.
  RecordValidator validator;
  const FillResult fill =
      m_next.batcher.FillNextReport(m_file, m_nextReport, m_device.OutputReportByteLength(), &validator);
  if (m_file.ReadFailed()) {
    m_next.prepared = Prepared::Unreadable;
  } else if (!FilledAsChecked(fill, validator.AllSound())) {
    m_next.prepared = Prepared::Changed;
  } else {
    m_next.prepared = fill == FillResult::EndOfFile ? Prepared::End : Prepared::Ready;
  }
}

bool UpdateController::FilledAsChecked(FillResult fill, bool recordsSound) const {
  // The report's digest holds it to the bytes the check saw. The system is asked about the file once
  // a block read (ChangeSeen); SendNextBatch asks it once more before the last checked report and
  // before the end is taken for completion.
  if (m_file.ChangeSeen()) {
    return false;
  }
  switch (fill) {
    case FillResult::EndOfFile:
      // The end counts only where the check met it: after its last report, at its last byte.
      return m_reportsFilled == m_checked.reportDigests.size() && m_file.BytesRead() == m_checked.fileBytes;
    case FillResult::LineTooLong:
      return false;
    case FillResult::ReportReady:
      break;
  }
  if (!recordsSound || m_reportsFilled >= m_checked.reportDigests.size()) {
    return false;
  }
  const std::size_t payloadLength = m_next.batcher.ReportPos() - PAYLOAD_OFFSET;
  return PayloadDigest({m_nextReport.Bytes().data() + PAYLOAD_OFFSET, payloadLength}) ==
         m_checked.reportDigests[m_reportsFilled];
}

void UpdateController::OnClose() {
  m_closed = true;
  m_holding = false;
  m_heldAnswer.reset();
  m_window.KillTimer();
  m_device.CloseDevice();
  g_connState = ConnState::Searching;
}

void UpdateController::HoldTransfer() {
  m_holding = true;
}

void UpdateController::ContinueTransfer() {
  m_holding = false;
  if (const std::optional<DeviceReport> held = std::exchange(m_heldAnswer, std::nullopt)) {
    OnDeviceReport(*held);
  }
}

void UpdateController::StopTransfer() {
  m_holding = false;
  m_heldAnswer.reset();
  m_writesStopped = true;
  if (g_transferActive) {
    AbortTransfer(TransferOutcome::Cancelled, REASON_STOPPED);
  }
}

bool UpdateController::MayLeave(const std::function<bool()>& askToStop) {
  if (!g_transferActive) {
    return true;
  }
  if (m_askingToStop) {
    return false;
  }
  m_askingToStop = true;
  HoldTransfer();
  const bool stop = askToStop();
  m_askingToStop = false;
  if (!stop) {
    ContinueTransfer();
    return false;
  }
  // The window stays, with "Transfer aborted" and what to do next in it: leaving now asks nothing.
  StopTransfer();
  m_window.RepaintNow();
  return false;
}

bool UpdateController::SendWakeUp() {
  m_report.SetWakeUp();
  return Write(m_report);
}

bool UpdateController::Write(OutputReport& report) {
  if (m_writesStopped || m_closed) {
    m_device.LogText(LOG_NOT_WRITTEN);
    return false;
  }
  return m_device.WriteReport(report);
}

const DialogTexts& UpdateController::ShownTexts() {
  if (m_language == Language::English) {
    return m_texts;
  }
  // The two lines are short; the log, which can be long, is kept as it grows and never copied here.
  m_shown.connectionText = Localise(m_language, m_texts.connectionText);
  m_shown.transferText = Localise(m_language, m_texts.transferText);
  return m_shown;
}

void UpdateController::ShowTexts() {
  m_window.ShowTexts(ShownTexts());
}

void UpdateController::RefreshLog() {
  m_window.InvalidateLog();
  ShowTexts();
  m_window.InvalidateLog();
  m_window.ScrollLogToEnd();
}

void UpdateController::AppendLog(std::string_view line) {
  AppendLog(line, Localise(m_language, line));
}

void UpdateController::AppendLog(std::string_view line, std::string_view shown) {
  const auto append = [](std::string& log, std::string_view text) {
    if (!log.empty() && log.back() != '\n' && log.back() != '\r') {
      log += CRLF;
    }
    log += text;
    log += CRLF;
  };
  append(m_texts.transferLog, line);
  append(m_shown.transferLog, shown);
}

void UpdateController::AddUpdateNeededAgain(const RecordedLine& last) {
  AppendLog(UpdateAgainText(last), UpdateAgainText(last, m_language));
  RefreshLog();
}

void UpdateController::ShowNotices() {
  bool added = false;
  for (const std::string& notice : m_device.TakeNotices()) {
    if (m_window.ShowNotice(Localise(m_language, notice)) == NoticeShown::ByWindow) {
      continue;
    }
    AppendLog(notice);
    added = true;
  }
  if (added) {
    RefreshLog();
  }
}

void UpdateController::CompleteTransfer() {
  g_transferActive = false;
  DropPreparedReport();
  m_batcher.SetAwaitingHeader();
  m_file.Close();
  m_window.EnableControl(ControlId::TransferButton, Enable::No);
  m_window.EnableControl(ControlId::Exit, Enable::Yes);
  m_window.KillTimer();
  m_device.CloseDevice();
  g_connState = ConnState::Searching;
  ResetCycle();
  m_texts.transferText = TEXT_COMPLETED;
  // Every report the check counted has gone: full, whatever rounding the window does.
  m_window.SetProgressPos(m_reportsTotal);
  ShowTexts();
  m_window.ScrollLogToEnd();
  // The console may still answer the last report; that answer must not be taken as a request.
  g_suppressNextAck = true;
  m_window.OnTransferEnded(TransferOutcome::Completed, {});
}

void UpdateController::AbortTransfer(TransferOutcome outcome, std::string_view reason) {
  g_transferActive = false;
  m_awaitingExit = true;
  DropPreparedReport();
  m_batcher.SetAwaitingHeader();
  m_texts.transferText = TEXT_ABORTED;
  ShowTexts();
  AppendLog(reason);
  AppendLog(HINT_AFTER_ABORT);
  m_file.Close();
  m_window.EnableControl(ControlId::TransferButton, Enable::No);
  m_window.EnableControl(ControlId::Exit, Enable::Yes);
  m_window.ScrollLogToEnd();
  RefreshLog();
  m_window.OnTransferEnded(outcome, reason);
}

}  // namespace tessavo
