// SPDX-License-Identifier: MIT
#pragma once

// The updater's main dialog: shows the connection and transfer lines, the transfer log and the
// progress bar, keeps the hidden diagnostic list, and routes the timer, the reader's reports and the
// user's actions to the update controller it owns, together with the device access it drives.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "device/device_access.h"
#include "device/hid_backend.h"
#include "transfer/shown_log.h"
#include "transfer/update_controller.h"
#include "transfer/window_port.h"
#include "ui/win32/dialog.h"
#include "ui/win32/message_map.h"
#include "ui/win32/posted_report_sink.h"
#include "ui/win32/wnd.h"
#include "ui/window_record.h"

namespace tessavo::win32 {

inline constexpr const char* SETTINGS_SECTION = "Settings";
inline constexpr const char* SETTINGS_PATH_ENTRY = "Path";
// "en" or "de": the window's language, unless --language names one.
inline constexpr const char* SETTINGS_LANGUAGE_ENTRY = "Language";
inline constexpr const char* DEFAULT_DATA_FOLDER = "C:\\Marvek\\";

class CUpdaterDlg final : public Dialog, public WindowPort {
 public:
  // `recordFile`: where each console's update is recorded (one JSON line); nothing: no record.
  // `language`: of the window's own texts and the controller's; the console's are shown as sent.
  explicit CUpdaterDlg(std::unique_ptr<HidBackend> backend, HWND parent = nullptr,
                       std::optional<std::string> recordFile = std::nullopt,
                       Language language = Language::English);
  ~CUpdaterDlg() override;

  // WindowPort, for the controller.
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

  const UpdateController& Controller() const { return m_controller; }

 protected:
  void DoDataExchange(DataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  // Escape, and the cancel that closing the window posts.
  void OnCancel() override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  LRESULT OnSysCommand(WPARAM id, LPARAM param);
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  LRESULT OnTransferButton(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnClose(WPARAM, LPARAM);
  LRESULT OnDeviceReport(WPARAM status, LPARAM report);
  LRESULT OnDeviceIdentified(WPARAM, LPARAM);
  LRESULT OnDestroy(WPARAM, LPARAM);

  // Scrolls the diagnostic list to its new last line, then clears the selection again.
  void ShowLastLogLine(int index);
  // Whether the window may go now (the controller asks during a transfer), before anything is closed.
  bool MayLeave();

  static const MessageMapEntry<CUpdaterDlg> messageMap[];

  ListBox m_errorList;
  Edit m_logEdit;
  bool m_exitGaveFocus = false;  // "EXIT" had the focus when it was disabled; it gets it back
  ProgressCtrl m_progress;
  std::string m_connectionText;
  // What the log control shows: of the controller's log only its size and last bytes are kept, so
  // that telling an appended text from a replaced log costs the same however long the log is.
  ShownLog m_shownLog;
  std::string m_transferText;
  HICON m_hIcon;
  Language m_language;

  // The device side lives as long as the dialog object: the reader posts through m_sink, so the sink
  // outlives the device access, and the backend outlives both.
  std::unique_ptr<HidBackend> m_backend;
  PostedReportSink m_sink;
  DeviceAccess m_device;
  // Fed by the controller's reports; it names the console by what m_device says of it.
  std::optional<WindowRecord> m_record;
  // Where the next file dialog starts instead of the remembered folder: the file the console just
  // identified did not complete its last update with.
  std::optional<std::string> m_startFile;
  UpdateController m_controller;
};

}  // namespace tessavo::win32
