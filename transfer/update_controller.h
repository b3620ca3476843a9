// SPDX-License-Identifier: MIT
#pragma once

// The updater's behaviour: watches for the console by 100 ms ticks, tells the user what to do, wakes
// the console, accepts its identification, sends the chosen data file report by report as the console
// answers, and ends the transfer as completed or aborted. Runs on the UI thread only; the reader
// thread reaches it through posted device reports.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/data_file.h"
#include "transfer/data_file_check.h"
#include "transfer/data_file_source.h"
#include "transfer/device_port.h"
#include "transfer/device_report.h"
#include "transfer/language.h"
#include "transfer/record_batcher.h"
#include "transfer/shared_flags.h"
#include "transfer/ui_text.h"
#include "transfer/update_record_reading.h"
#include "transfer/window_port.h"
#include "transfer/wire_format.h"

namespace tessavo {

inline constexpr int CONNECT_TIMER_ID = 15;
inline constexpr int CONNECT_TIMER_PERIOD_MS = 100;
// More than this many counted ticks without an accepted identification gives the console up.
inline constexpr std::uint16_t IDENTIFICATION_IDLE_TICKS = 5;

inline constexpr std::string_view TEXT_SWITCH_OFF = UiText("Please Switch Off Tessavo");
inline constexpr std::string_view TEXT_CONNECTED = UiText("Marvek Tessavo connected");
inline constexpr std::string_view TEXT_SWITCH_ON =
    UiText("Please Hold Down Fixture Selection Key 8 and switch on Marvek Tessavo");
// The connection line when the console cannot be taken, or has gone while the window waits for "EXIT".
inline constexpr std::string_view TEXT_IN_USE_ELSEWHERE =
    UiText("Marvek Tessavo is in use by another updater: close the other updater");
inline constexpr std::string_view TEXT_DISCONNECTED = UiText("Marvek Tessavo disconnected");
inline constexpr std::string_view TEXT_IN_PROGRESS = UiText("Transfer in Progress...");
inline constexpr std::string_view TEXT_COMPLETED = UiText("Transfer completed");
inline constexpr std::string_view TEXT_ABORTED = UiText("Transfer aborted");
// Log lines; each is followed by CR LF in the transfer log.
inline constexpr std::string_view LOG_REPEAT = "REPEAT";
inline constexpr std::string_view LOG_ERROR = "ERROR";
inline constexpr std::string_view REASON_WRITE_FAILED = UiText("Can't write to device");
inline constexpr std::string_view REASON_NO_ANSWER = UiText("No answer from console");
inline constexpr std::string_view REASON_CONSOLE_GONE = UiText("Console disconnected");
inline constexpr std::string_view REASON_FILE_UNREADABLE_AT_END =
    UiText("The data file could not be read to its end");
// What to do next, after the outcomes that leave the user without a word on it.
inline constexpr std::string_view HINT_AFTER_ABORT =
    UiText("Switch the console off. To try again, end the updater and start it again.");
inline constexpr std::string_view HINT_NO_FILE_CHOSEN =
    UiText("No file chosen: switch the console off and on again to choose one");
inline constexpr std::string_view HINT_NAMED_TOO_LATE =
    UiText("The console did not name itself in time: switch it off and on again");
// Opens the log line of a file refused before anything of it went out.
inline constexpr std::string_view REASON_FILE_CHANGED = UiText("the data file changed during the transfer");
inline constexpr std::string_view REASON_STOPPED = UiText("Stopped by the user");

// Opens the chosen data file once, for its check and its transfer: each front end gives the
// platform's (os/file/), the tests a fake.
using DataFileOpener =
    std::function<std::unique_ptr<DataFileSource>(const std::string& path, std::string& error)>;

class UpdateController {
 public:
  UpdateController(DevicePort& device, WindowPort& window);

  // The window (or terminal) is ready: no reader is running yet, nothing is left to swallow, and the
  // console that may be on already is asked to be switched off first.
  void Start();
  void ResetCycle();
  void OnTimer();
  void OnDeviceReport(const DeviceReport& report);
  void OnDeviceIdentified();
  // An identification counts only while the console is connected and has not been given up: one
  // that comes after the identification time-out starts nothing.
  static bool IdentificationInTime();
  void StartTransfer();
  // The window is closing: the device is closed and nothing more is searched, written or sent.
  void OnClose();

  // While the user is asked whether to stop, the console's request for its next report waits for
  // the answer, so that the answer meets the console where the question found it.
  void HoldTransfer();
  // "Continue": the request that came meanwhile is answered now.
  void ContinueTransfer();
  // "Stop": the transfer ends as cancelled, and nothing more is written to this console.
  void StopTransfer();
  static bool TransferActive() { return g_transferActive; }
  // The user wants the window to go (Escape, the close box): outside a transfer at once. During one
  // `askToStop` asks (modally; the transfer is held while it is open): "Stop" ends the transfer and
  // the window stays with its outcome and the hint, to be left by the next wish, which asks nothing;
  // "Continue" goes on. A second wish while the question is open is the same one: not asked again.
  bool MayLeave(const std::function<bool()>& askToStop);

  // The texts in English, whatever language the window shows them in.
  const DialogTexts& Texts() const { return m_texts; }
  // The texts as the window shows them, in its language.
  const DialogTexts& ShownTexts();
  // The language of the texts the window shows (English until told); a console's texts are shown as
  // it sent them in every language.
  void SetLanguage(Language language) { m_language = language; }
  // What the record says of the console just identified: it needs the update again (in the window's
  // language, the record's words as they are).
  void AddUpdateNeededAgain(const RecordedLine& last);
  // The identification text of the console last accepted (empty before the first).
  const std::string& Model() const { return m_model; }

  // Where the chosen file is opened; until it is given, no file can be opened.
  void SetDataFileOpener(DataFileOpener opener) { m_openDataFile = std::move(opener); }
  // A check of the chosen file stops, refused, once `*cancel` is true (set from any thread).
  void SetCheckCancel(const std::atomic<bool>* cancel) { m_checkCancel = cancel; }
  // How long the device layer waits for an answer: the wait for a silent console counts towards it.
  void SetAnswerTimeout(std::chrono::milliseconds timeout) { m_answerTimeout = timeout; }

 private:
  // What the console asked for: the next report, or the last one again (REPEAT).
  enum class Batch : std::uint8_t { Next, Again };

  void SendNextBatch(Batch batch);
  // A tick of a transfer while the console's answer has not come: its silence grows, and the
  // transfer line says so once it has lasted a while.
  void CountSilence();
  // The console answered: the wait it caused is over, and so is its cue.
  void SilenceEnded();
  bool SendWakeUp();
  // Every report goes out here: none once the user stopped the transfer or the window closes.
  bool Write(OutputReport& report);
  void ShowTexts();
  // After an abort, while the window waits for "EXIT": the connection line follows the console's
  // presence, and nothing is searched or written.
  void WatchPresenceAfterAbort();
  void RefreshLog();
  // One line of our own, on a line of its own even after a console text that did not end its line.
  void AppendLog(std::string_view line);
  // The same, shown as `shown` (a line whose parts were translated one by one).
  void AppendLog(std::string_view line, std::string_view shown);
  // The device layer's notices (a console this user may not open, or one another updater has).
  void ShowNotices();
  // A console named itself after it was given up: it starts nothing, and the user is told once per
  // connection why the window only asks for it to be switched off.
  void RefuseLateIdentification();
  void CompleteTransfer();
  // Ends an active transfer that can go no further: the file is closed and "EXIT" enabled.
  void AbortTransfer(TransferOutcome outcome, std::string_view reason);
  bool CheckBeforeSending(const std::string& path);
  // Fills the report after the one just sent while the console answers that one, so that its
  // answer leaves only the write to do. What the fill found is kept for that answer, and nothing of
  // it counts before then: the file's system checks, the abort it may call for, the batcher's state.
  void PrepareNextReport();
  // An answer that asks for no next report (ERROR, an abort, a new cycle or file): the prepared
  // report is dropped as if it had never been filled.
  void DropPreparedReport() { m_next = {}; }
  // The report just prepared is one the check saw, in its place, with every record still sound
  // (the system's word on the file is asked when it would go out).
  bool FilledAsChecked(FillResult fill, bool recordsSound) const;

  // What the fill of the next report found.
  enum class Prepared : std::uint8_t {
    Nothing,     // no report prepared
    Ready,       // a report the check saw: it goes out on the next ACK
    End,         // the end of the file where the check met it
    Unreadable,  // a read failed
    Changed,     // not what the check saw
  };
  struct NextReport {
    Prepared prepared = Prepared::Nothing;
    RecordBatcher batcher;  // as it is after the fill; it becomes the batcher when the fill counts
  };

  DevicePort& m_device;
  WindowPort& m_window;
  // The report the console has (REPEAT sends it again), and the one filled while it answers. Only
  // what a fill placed (ReportPos) is copied into the first: the bytes behind it stay its own.
  OutputReport m_report;
  OutputReport m_nextReport;
  NextReport m_next;
  DialogTexts m_texts;
  Language m_language = Language::English;
  // The texts in m_language (unused in English): our lines translated, the console's not.
  DialogTexts m_shown;
  std::string m_model;
  // Nothing more goes to this console: the user stopped its transfer (until the next console
  // connects), or the window is closing (for good).
  bool m_writesStopped = false;
  bool m_closed = false;
  bool m_awaitingExit = false;            // a transfer was aborted: the window waits for "EXIT"
  bool m_lateIdentificationTold = false;  // this connection's late identification is in the log
  bool m_holding = false;
  bool m_askingToStop = false;               // the question whether to stop is open
  std::optional<DeviceReport> m_heldAnswer;  // the console's request that came while holding
  DataFile m_file;
  std::uint32_t m_fileLength = 0;
  std::uint32_t m_bytesSent = 0;
  std::uint32_t m_reportsSent = 0;
  std::uint32_t m_reportsTotal = 0;  // what the check counted: the progress bar's full length
  std::uint64_t m_payloadBytesSent = 0;
  RecordBatcher m_batcher;
  DataFileOpener m_openDataFile;
  const std::atomic<bool>* m_checkCancel = nullptr;
  CheckedContent m_checked;
  std::size_t m_reportsFilled = 0;  // of m_checked's reports, those filled again for the transfer
  std::chrono::milliseconds m_answerTimeout{0};  // zero: not known
  std::uint32_t m_silentTicks = 0;               // since the console last answered in this transfer
};

}  // namespace tessavo
