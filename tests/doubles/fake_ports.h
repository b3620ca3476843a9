// SPDX-License-Identifier: MIT
#pragma once

// Fakes of the controller's two ports, and a scripted console behind the fake device: each report the
// controller writes is recorded, and the console's answers queue up until the test delivers them, as
// the reader thread's posts would.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transfer/data_file_check.h"
#include "transfer/device_port.h"
#include "transfer/device_report.h"
#include "transfer/shared_flags.h"
#include "transfer/update_controller.h"
#include "transfer/update_record_builder.h"
#include "transfer/window_port.h"
#include "transfer/wire_format.h"

namespace tessavo::testing {

using Bytes = std::vector<std::uint8_t>;

class FakeDevice final : public DevicePort {
 public:
  bool present = false;
  bool inUseElsewhere = false;  // present, but another updater has it: it cannot be taken
  bool failWrites = false;
  // Writes fail from this one on (counted from 1, the first wake-up).
  std::optional<std::size_t> failWritesFrom;
  std::size_t outputLength = OUTPUT_REPORT_RESERVED;
  std::vector<Bytes> writes;  // each exactly outputLength bytes, as the console receives them
  std::vector<std::string> log;
  int readersStarted = 0;
  int closes = 0;
  bool open = false;
  // Called after every successful write: the scripted console answers here.
  std::function<void(const Bytes&)> onWrite;

  bool FindDevice(std::uint16_t, std::uint16_t) override {
    open = present && !inUseElsewhere;
    return open;
  }
  bool IsDevicePresent(std::uint16_t, std::uint16_t) override { return present && !inUseElsewhere; }
  bool InUseElsewhere() const override { return present && inUseElsewhere; }
  std::size_t OutputReportByteLength() const override { return open ? outputLength : 0; }
  bool WriteReport(OutputReport& report) override {
    if (failWrites || !open || (failWritesFrom && writes.size() + 1 >= *failWritesFrom)) {
      open = false;
      return false;
    }
    report.SetReportId();
    writes.emplace_back(report.Bytes().begin(),
                        report.Bytes().begin() + static_cast<std::ptrdiff_t>(outputLength));
    if (onWrite) {
      onWrite(writes.back());
    }
    return true;
  }
  void CloseDevice() override {
    open = false;
    ++closes;
  }
  void StartReader() override { ++readersStarted; }
  void LogText(std::string_view text) override { log.emplace_back(text); }
  std::vector<std::string> notices;  // handed out once, at the next search
  std::vector<std::string> TakeNotices() override { return std::exchange(notices, {}); }
  std::string blocked;  // what keeps every search from a console, until the test clears it
  std::string BlockedText() override { return blocked; }
};

class FakeWindow final : public WindowPort {
 public:
  DialogTexts shown;
  std::vector<std::string> connectionHistory;  // every change of the connection text
  std::vector<std::string> transferHistory;    // every change of the transfer text
  bool exitEnabled = true;
  bool transferButtonEnabled = false;
  std::uint32_t progressMax = 0;
  std::uint32_t progressPos = 0;
  std::vector<std::uint32_t> progressPositions;
  bool timerRunning = false;
  int identifiedPosted = 0;
  std::optional<std::string> fileToChoose;
  std::vector<std::string> foldersOffered;
  std::string folderSetting = "/data/Marvek/";
  std::vector<std::string> foldersWritten;
  std::optional<std::uint64_t> checkedReports;
  std::uint32_t reportsSent = 0;  // as the last OnReportSent told
  std::vector<std::pair<TransferOutcome, std::string>> outcomes;
  // Runs once the file is chosen, before the controller opens it.
  std::function<void()> afterChoice;
  // Gets every report of the file and the transfer, as a front end's record does (nothing: none).
  UpdateRecordBuilder* record = nullptr;
  std::vector<UpdateRecord> records;  // one for each console whose update ended, when `record` is set
  // What the window showed each time the file dialog opened.
  std::vector<std::string> transferTextAtChoice;
  std::vector<std::uint32_t> progressAtChoice;

  void ShowTexts(const DialogTexts& texts) override {
    if (texts.connectionText != shown.connectionText) {
      connectionHistory.push_back(texts.connectionText);
    }
    if (texts.transferText != shown.transferText) {
      transferHistory.push_back(texts.transferText);
    }
    shown = texts;
  }
  void RepaintNow() override {}
  void InvalidateLog() override {}
  void ScrollLogToEnd() override {}
  void EnableControl(ControlId id, Enable enable) override {
    (id == ControlId::Exit ? exitEnabled : transferButtonEnabled) = enable == Enable::Yes;
  }
  void SetProgressRange(std::uint32_t maximum) override { progressMax = maximum; }
  void SetProgressPos(std::uint32_t position) override {
    progressPos = position;
    progressPositions.push_back(position);
  }
  void SetTimer() override { timerRunning = true; }
  void KillTimer() override { timerRunning = false; }
  std::optional<std::string> ChooseDataFile(const std::string& initialFolder) override {
    foldersOffered.push_back(initialFolder);
    transferTextAtChoice.push_back(shown.transferText);
    progressAtChoice.push_back(progressPos);
    if (record != nullptr) {
      record->FileChosen(fileToChoose);
    }
    if (afterChoice) {
      afterChoice();
    }
    return fileToChoose;
  }
  std::string ReadFolderSetting() override { return folderSetting; }
  void WriteFolderSetting(const std::string& folder) override { foldersWritten.push_back(folder); }
  void PostIdentified() override { ++identifiedPosted; }
  void OnFileChecked(const CheckResult& result) override {
    checkedReports = result.reports;
    if (record != nullptr) {
      record->FileChecked(result, {});
    }
  }
  void OnReportSent(std::uint32_t sent, std::uint64_t payloadBytesSent) override {
    reportsSent = sent;
    if (record != nullptr) {
      record->ReportSent(sent, payloadBytesSent);
    }
  }
  void OnTransferEnded(TransferOutcome outcome, std::string_view reason) override {
    outcomes.emplace_back(outcome, std::string(reason));
    if (record != nullptr) {
      records.push_back(record->Ended(outcome, reason, {}, {}));
    }
  }
  NoticeShown noticeAnswer = NoticeShown::Leave;
  std::vector<std::string> notices;
  NoticeShown ShowNotice(std::string_view notice) override {
    notices.emplace_back(notice);
    return noticeAnswer;
  }
};

// Delivers what the reader thread would: the identification the controller posted to itself, and
// the console's answers only while the reader is armed, clearing the flag as the reader does before
// it posts (a text that completes during a transfer leaves it armed: the real answer is still due).
class ReaderPump {
 public:
  std::deque<DeviceReport> answers;

  void Run(UpdateController& controller, const FakeWindow& window) {
    for (;;) {
      if (m_identifiedDelivered < window.identifiedPosted) {
        ++m_identifiedDelivered;
        controller.OnDeviceIdentified();
        continue;
      }
      if (answers.empty() || !g_readerArmed) {
        return;
      }
      const DeviceReport report = answers.front();
      answers.pop_front();
      if (!CompletesText(report.status) || !g_transferActive) {
        g_readerArmed = false;
      }
      controller.OnDeviceReport(report);
    }
  }
  void Reset() {
    answers.clear();
    m_identifiedDelivered = 0;
  }

 private:
  int m_identifiedDelivered = 0;
};

}  // namespace tessavo::testing
