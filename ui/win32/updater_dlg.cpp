// SPDX-License-Identifier: MIT
#include "ui/win32/updater_dlg.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/file/open_data_file.h"
#include "os/win32/wide_text.h"
#include "transfer/progress_units.h"
#include "transfer/text_catalogue.h"
#include "transfer/ui_text.h"
#include "ui/win32/about_dlg.h"
#include "ui/win32/keep_return.h"
#include "ui/win32/localised_dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/resource_handle.h"
#include "ui/win32/stop_question_dlg.h"
#include "ui/win32/updater_messages.h"
#include "ui/win32/win_app.h"

namespace tessavo::win32 {
namespace {

int ControlResourceId(ControlId id) {
  return id == ControlId::Exit ? IDOK : IDC_TRANSFER_BUTTON;
}

// A remembered folder that does not exist (the default, on a first run) would open the dialog in the
// working folder; the user's Documents folder is the better place then. The setting stays as it is.
std::string DialogStartFolder(const std::string& folder) {
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return folder;
  }
  char documents[MAX_PATH] = {};
  if (SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) {
    return documents;
  }
  return folder;
}

}  // namespace

const MessageMapEntry<CUpdaterDlg> CUpdaterDlg::messageMap[] = {
    {WM_SYSCOMMAND, 0, 0, &CUpdaterDlg::OnSysCommand},
    {WM_PAINT, 0, 0, &CUpdaterDlg::OnPaint},
    {WM_QUERYDRAGICON, 0, 0, &CUpdaterDlg::OnQueryDragIcon},
    {WM_COMMAND, IDC_TRANSFER_BUTTON, BN_CLICKED, &CUpdaterDlg::OnTransferButton},
    {WM_TIMER, 0, 0, &CUpdaterDlg::OnTimer},
    {WM_CLOSE, 0, 0, &CUpdaterDlg::OnClose},
    {WM_DEVICE_REPORT, 0, 0, &CUpdaterDlg::OnDeviceReport},
    {WM_DEVICE_IDENTIFIED, 0, 0, &CUpdaterDlg::OnDeviceIdentified},
    {WM_DESTROY, 0, 0, &CUpdaterDlg::OnDestroy},
};

CUpdaterDlg::CUpdaterDlg(std::unique_ptr<HidBackend> backend, HWND parent,
                         std::optional<std::string> recordFile, Language language)
    : Dialog(IDD_MAIN, parent),
      m_hIcon(::LoadIconA(GetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))),
      m_language(language),
      m_backend(std::move(backend)),
      m_device(*m_backend, m_sink),
      m_record(recordFile ? std::optional<WindowRecord>(std::in_place, std::move(*recordFile), m_device)
                          : std::nullopt),
      m_controller(m_device, *this) {
  m_controller.SetDataFileOpener(OpenDataFileSource);
  // The device layer here keeps its default answer time-out.
  m_controller.SetAnswerTimeout(READ_TIMEOUT_MS);
  m_controller.SetLanguage(language);
  m_device.Log().SetListener([this](const std::string& line, std::size_t /*index*/) {
    if (m_errorList.m_hWnd == nullptr) {
      return;
    }
    ShowLastLogLine(m_errorList.InsertString(-1, line));
  });
}

CUpdaterDlg::~CUpdaterDlg() {
  // The reader may still post while it stops; the window is gone, so its reports are dropped.
  m_sink.Detach();
  m_device.Shutdown();
  m_device.Log().SetListener(nullptr);
}

void CUpdaterDlg::DoDataExchange(DataExchange* pDX) {
  DDX_Control(pDX, IDC_ERROR_LIST, m_errorList);
  DDX_Control(pDX, IDC_TRANSFER_LOG, m_logEdit);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Text(pDX, IDC_CONNECTION_TEXT, m_connectionText);
  DDX_Text(pDX, IDC_TRANSFER_TEXT, m_transferText);
}

bool CUpdaterDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  return RouteThroughMap(*this, messageMap, message, wParam, lParam, result);
}

BOOL CUpdaterDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  LocaliseDialog(m_hWnd, m_language);
  KeepReturnInEdit(m_logEdit.m_hWnd);
  // The log grows by appending, which an edit control limits to 32,767 characters unless told.
  m_logEdit.SendMessage(EM_SETLIMITTEXT, 0, 0);

  if (HMENU systemMenu = ::GetSystemMenu(m_hWnd, FALSE); systemMenu != nullptr) {
    const std::string aboutText = LoadResourceString(IDS_ABOUTBOX);
    if (!aboutText.empty()) {
      ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX,
                    WideForDisplay(Localise(m_language, aboutText)).c_str());
    }
  }
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  m_sink.Attach(m_hWnd);
  m_controller.Start();
  return TRUE;
}

void CUpdaterDlg::OnOK() {
  Dialog::OnOK();
}

void CUpdaterDlg::OnCancel() {
  if (MayLeave()) {
    Dialog::OnCancel();
  }
}

bool CUpdaterDlg::MayLeave() {
  return m_controller.MayLeave([this] { return AskToStopUpdate(m_hWnd, m_language); });
}

LRESULT CUpdaterDlg::OnSysCommand(WPARAM id, LPARAM /*param*/) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about(m_hWnd, m_language);
    about.DoModal();
    return 0;
  }
  return Default();
}

LRESULT CUpdaterDlg::OnPaint(WPARAM, LPARAM) {
  if (!::IsIconic(m_hWnd)) {
    return Default();
  }
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(m_hWnd, &paint);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

LRESULT CUpdaterDlg::OnQueryDragIcon(WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(m_hIcon);
}

LRESULT CUpdaterDlg::OnTransferButton(WPARAM, LPARAM) {
  m_controller.StartTransfer();
  return 0;
}

LRESULT CUpdaterDlg::OnTimer(WPARAM, LPARAM) {
  m_controller.OnTimer();
  return Default();
}

LRESULT CUpdaterDlg::OnClose(WPARAM, LPARAM) {
  // Asked before anything is closed: the controller closes the console and ends its search, so
  // that no tick wakes it again in the middle of its transfer.
  if (!MayLeave()) {
    return 0;
  }
  m_controller.OnClose();
  return Default();  // which cancels the dialog
}

LRESULT CUpdaterDlg::OnDeviceReport(WPARAM, LPARAM report) {
  const std::unique_ptr<DeviceReport> owned = TakePostedReport(report);
  if (owned != nullptr) {
    if (const std::uint64_t dropped = m_sink.TakeDroppedTexts(*owned); dropped > 0) {
      m_device.LogText(DroppedTextsLine(dropped));
    }
    m_controller.OnDeviceReport(*owned);
  }
  return 0;
}

LRESULT CUpdaterDlg::OnDeviceIdentified(WPARAM, LPARAM) {
  // Only an identification in time starts a transfer, and with it this console's record.
  if (m_record && UpdateController::IdentificationInTime()) {
    m_record->Identified(m_controller.Model());
    m_startFile.reset();
    if (std::optional<WindowRecord::UpdateAgain> again = m_record->UpdateNeededAgain()) {
      m_controller.AddUpdateNeededAgain(again->last);
      m_startFile = std::move(again->file);
    }
  }
  m_controller.OnDeviceIdentified();
  return 0;
}

LRESULT CUpdaterDlg::OnDestroy(WPARAM, LPARAM) {
  m_sink.Detach();
  m_errorList.Detach();
  m_logEdit.Detach();
  m_progress.Detach();
  return Default();
}

void CUpdaterDlg::ShowLastLogLine(int index) {
  m_errorList.SetCurSel(static_cast<std::uint16_t>(index));
  m_errorList.SetCurSel(-1);
}

void CUpdaterDlg::ShowTexts(const DialogTexts& texts) {
  // In UTF-16: our texts are UTF-8 in every language, and no code page has all of them.
  m_connectionText = texts.connectionText;
  m_transferText = texts.transferText;
  if (m_hWnd != nullptr) {
    ::SetDlgItemTextW(m_hWnd, IDC_CONNECTION_TEXT, WideForDisplay(m_connectionText).c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_TRANSFER_TEXT, WideForDisplay(m_transferText).c_str());
  }
  if (m_logEdit.m_hWnd == nullptr) {
    return;
  }

  // Console texts are appended during a transfer: add only what is new at the end of the control,
  // so a long log is not compared or copied again on every text. The whole log is set only when it
  // was replaced or shrank.
  std::string_view part;
  const ShownLog::Change change = m_shownLog.Update(texts.transferLog, part);
  if (change == ShownLog::Change::None) {
    return;
  }
  if (change == ShownLog::Change::Appended) {
    // The user's selection, if any, is kept; an empty one (the caret) follows the new end.
    DWORD selStart = 0;
    DWORD selEnd = 0;
    m_logEdit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    const int end = ::GetWindowTextLengthW(m_logEdit.m_hWnd);
    m_logEdit.SetSel(end, end);
    const std::wstring added = WideForDisplay(part);
    ::SendMessageW(m_logEdit.m_hWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    if (selStart != selEnd) {
      m_logEdit.SetSel(static_cast<int>(selStart), static_cast<int>(selEnd));
    }
  } else {
    ::SetWindowTextW(m_logEdit.m_hWnd, WideForDisplay(part).c_str());
  }
}

void CUpdaterDlg::RepaintNow() {
  ::UpdateWindow(m_hWnd);
}

void CUpdaterDlg::InvalidateLog() {
  m_logEdit.InvalidateRect(true);
}

void CUpdaterDlg::ScrollLogToEnd() {
  const int length = ::GetWindowTextLengthW(m_logEdit.m_hWnd);
  m_logEdit.SetSel(length, length);
  m_logEdit.ScrollCaret();
}

void CUpdaterDlg::EnableControl(ControlId id, Enable enable) {
  const HWND control = GetDlgItem(ControlResourceId(id));
  // Also when nothing has the focus yet (the file dialog has just closed and the window is being
  // activated again): the dialog would give it back to "EXIT", disabled.
  const HWND focus = ::GetFocus();
  const bool exitHasOrGetsFocus = focus == control || focus == nullptr || !::IsChild(m_hWnd, focus);
  if (id == ControlId::Exit && enable == Enable::No && exitHasOrGetsFocus) {
    // A disabled control that keeps the focus leaves the dialog deaf to Enter and Escape: the log
    // stays enabled, so it takes the focus until "EXIT" is back.
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_logEdit.m_hWnd), TRUE);
    m_exitGaveFocus = true;
  }
  ::EnableWindow(control, enable == Enable::Yes ? TRUE : FALSE);
  if (id == ControlId::Exit && enable == Enable::Yes && m_exitGaveFocus) {
    m_exitGaveFocus = false;
    const HWND now = ::GetFocus();
    if (now == nullptr || now == m_logEdit.m_hWnd) {
      SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
  }
}

void CUpdaterDlg::SetProgressRange(std::uint32_t maximum) {
  m_progress.SetRange32(0, ToProgressUnits(maximum));
}

void CUpdaterDlg::SetProgressPos(std::uint32_t position) {
  m_progress.SetPos(ToProgressUnits(position));
}

void CUpdaterDlg::SetTimer() {
  ::SetTimer(m_hWnd, CONNECT_TIMER_ID, CONNECT_TIMER_PERIOD_MS, nullptr);
}

void CUpdaterDlg::KillTimer() {
  ::KillTimer(m_hWnd, CONNECT_TIMER_ID);
}

std::optional<std::string> CUpdaterDlg::ChooseDataFile(const std::string& initialFolder) {
  std::vector<char> path(MAX_PATH * 4, '\0');
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  // Modal to the main window, as the class library's file dialog is when given no parent.
  dialog.hwndOwner = m_hWnd;
  // Description and pattern, each ended by a zero, and a zero to end the list. The pattern stays
  // apart from the words, so that no translation changes which files are shown.
  std::string filter = CodePageFromUtf8(Localise(m_language, UiText("Data"))) + " (*.dat)";
  filter += std::string_view("\0*.dat\0", 7);
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  std::string startFolder = DialogStartFolder(initialFolder);
  // The file a console's last update did not complete with is offered once, for that console: the
  // dialog opens in its folder with its name filled in.
  if (const std::optional<std::string> file = std::exchange(m_startFile, std::nullopt)) {
    const std::size_t slash = file->find_last_of("\\/");
    if (slash != std::string::npos && file->size() - slash - 1 < path.size()) {
      startFolder = file->substr(0, slash + 1);
      file->copy(path.data(), file->size() - slash - 1, slash + 1);
    }
  }
  dialog.lpstrInitialDir = startFolder.c_str();
  dialog.lpstrDefExt = "dat";
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  std::optional<std::string> chosen;
  if (::GetOpenFileNameA(&dialog)) {
    chosen = std::string(path.data());
  }
  if (m_record) {
    m_record->FileChosen(chosen);
  }
  return chosen;
}

void CUpdaterDlg::OnFileChecked(const CheckResult& result) {
  if (m_record) {
    m_record->FileChecked(result);
  }
}

void CUpdaterDlg::OnReportSent(std::uint32_t reportsSent, std::uint64_t payloadBytesSent) {
  if (m_record) {
    m_record->ReportSent(reportsSent, payloadBytesSent);
  }
}

void CUpdaterDlg::OnTransferEnded(TransferOutcome outcome, std::string_view reason) {
  if (m_record) {
    m_record->TransferEnded(outcome, reason);
  }
}

std::string CUpdaterDlg::ReadFolderSetting() {
  const WinApp* application = WinApp::Current();
  if (application == nullptr) {
    return DEFAULT_DATA_FOLDER;
  }
  return application->GetProfileString(SETTINGS_SECTION, SETTINGS_PATH_ENTRY, DEFAULT_DATA_FOLDER);
}

void CUpdaterDlg::WriteFolderSetting(const std::string& folder) {
  if (const WinApp* application = WinApp::Current(); application != nullptr) {
    application->WriteProfileString(SETTINGS_SECTION, SETTINGS_PATH_ENTRY, folder);
  }
}

void CUpdaterDlg::PostIdentified() {
  ::PostMessageA(m_hWnd, WM_DEVICE_IDENTIFIED, 0, 0);
}

}  // namespace tessavo::win32
