// SPDX-License-Identifier: MIT
#pragma once

// The main dialog: every control, text and timer that the controller and the device layer work on,
// and the routing of the window's events to them. All of it runs on the GUI thread; the reader thread
// reaches it only through queued calls.
//
// Event routing (the dialog's message map, in Qt's terms):
//   100 ms timer tick                  -> UpdateController::OnTimer
//   a device report, queued by reader  -> UpdateController::OnDeviceReport
//   "identified", queued by itself     -> UpdateController::OnDeviceIdentified
//   "Transfer Data" clicked            -> UpdateController::StartTransfer
//   close box, Alt+F4 (closeEvent)     -> during a transfer the stop question first; then
//                                         UpdateController::OnClose, and the dialog ends
//   "EXIT", Enter                      -> the dialog ends (accepted)
//   Escape (reject)                    -> during a transfer the stop question first; then the
//                                         dialog ends (rejected)
//   context menu item, F1              -> the about box

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "device/device_access.h"
#include "device/hid_backend.h"
#include "device/queued_text_bound.h"
#include "device/report_sink.h"
#include "transfer/shown_log.h"
#include "transfer/update_controller.h"
#include "transfer/window_port.h"
#include "ui/qt/data_file_chooser.h"
#include "ui/qt/dialog_templates.h"
#include "ui/qt/window_record_file.h"

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tessavo {

struct UpdaterDlgOptions {
  DeviceOptions device;
  // The about item's text; an empty text adds no item.
  std::string aboutMenuText{IDS_ABOUTBOX};
  DataFileChooser chooseDataFile = ChooseDataFileInDialog;
  // Where each console's update is recorded (one JSON line); nothing: no record.
  std::optional<std::string> recordFile;
  // The language of the window's own texts and the controller's; the console's are shown as sent.
  Language language = Language::English;
};

class CUpdaterDlg final : public QDialog, public WindowPort, private ReportSink {
  Q_OBJECT

 public:
  explicit CUpdaterDlg(std::unique_ptr<HidBackend> backend, UpdaterDlgOptions options = {});
  ~CUpdaterDlg() override;

  DeviceAccess& Device() { return m_device; }
  const UpdateController& Controller() const { return m_controller; }
  // The about item of the context menu, or null when its text is empty.
  QAction* AboutAction() const { return m_aboutAction; }

  // WindowPort
  void ShowTexts(const DialogTexts& texts) override;
  void RepaintNow() override;
  void InvalidateLog() override;
  void ScrollLogToEnd() override;
  void EnableControl(ControlId id, Enable enable) override;
  void SetProgressRange(std::uint32_t maximum) override;
  void SetProgressPos(std::uint32_t position) override;
  void SetTimer() override;
  void KillTimer() override;
  std::optional<std::string> ChooseDataFile(const std::string& initialFolder) override;
  std::string ReadFolderSetting() override;
  void WriteFolderSetting(const std::string& folder) override;
  void PostIdentified() override;
  void OnFileChecked(const CheckResult& result) override;
  void OnReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytesSent) override;
  void OnTransferEnded(TransferOutcome outcome, std::string_view reason) override;

 signals:
  // After every data exchange into the controls; front-end hooks and tests watch the texts here.
  void textsShown();

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void AddAboutItem(const std::string& text);
  void OnInitDialog();
  void OnAboutBox();
  // Whether the window may go now (the controller asks during a transfer), before anything is closed.
  bool MayLeave();
  void ShowLogLine(const std::string& line, std::size_t index);
  void EnableExit(bool enabled);
  // Called on the reader thread.
  bool PostDeviceReport(DeviceReport report) override;
  // The queued call that hands the oldest posted report to the controller.
  Q_INVOKABLE void OnDeviceReport();

  // Controls, owned by the dialog as their parent.
  QListWidget* m_errorList = nullptr;
  QPlainTextEdit* m_logEdit = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_connectionText = nullptr;
  QLabel* m_transferText = nullptr;
  QPushButton* m_exitButton = nullptr;
  QPushButton* m_transferButton = nullptr;
  QGroupBox* m_transferGroup = nullptr;
  QGroupBox* m_errorGroup = nullptr;
  QAction* m_aboutAction = nullptr;
  Language m_language = Language::English;
  // "EXIT" had the focus when it was disabled and gave it to the log: it takes it back when enabled.
  bool m_exitGaveFocus = false;
  QIcon m_hIcon;
  // What the log control shows: of the controller's log only its size and last bytes are kept, so
  // that telling an appended text from a replaced log costs the same however long the log is, and
  // only what is new gets converted and inserted.
  ShownLog m_shownLog;
  QTimer m_connectTimer;
  DataFileChooser m_chooseDataFile;
  // Where the next file dialog starts instead of the remembered folder: the file the console just
  // identified did not complete its last update with.
  std::optional<std::string> m_startFile;

  // Reports posted by the reader and not yet handled, oldest first. The report itself goes through
  // this queue rather than inside Qt's queued call: Qt's own locking is invisible to the thread
  // sanitizer, this mutex is not.
  std::mutex m_reportsMutex;
  std::deque<DeviceReport> m_reports;  // guarded by m_reportsMutex
  // Console texts waiting are bounded; final statuses never are.
  QueuedTextBound m_textBound;

  // Destroyed in reverse: the controller first, then the device layer (which stops and joins the
  // reader, so no report is posted after it), then the backend it used.
  std::unique_ptr<HidBackend> m_backend;
  DeviceAccess m_device;
  // Fed by the controller's reports; it names the console by what m_device says of it.
  std::optional<WindowRecord> m_record;
  UpdateController m_controller;
};

}  // namespace tessavo
