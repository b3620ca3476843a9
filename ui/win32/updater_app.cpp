// SPDX-License-Identifier: MIT
#include "ui/win32/updater_app.h"

#include <commctrl.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backends/backend_request.h"
#include "backends/window_command_line.h"
#include "ui/win32/updater_dlg.h"
#include "ui/win32/window_record_file.h"

namespace tessavo::win32 {
namespace {

std::vector<std::string> Words(const std::string& commandLine) {
  std::istringstream stream(commandLine);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  return words;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  char value[32] = {};
  const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof(value));
  if (length > 0 && length < sizeof(value)) {
    return std::string(value, length);
  }
  return std::nullopt;
}

std::unique_ptr<HidBackend> MakeUpdaterBackend(const std::string& commandLine) {
  std::string whyNot;
  return MakeBackend(WindowBackendRequest(Words(commandLine), EnvironmentValue), whyNot);
}

}  // namespace

BOOL CUpdaterApp::InitInstance() {
  // The progress bar is a common control; its window class exists only once registered.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_PROGRESS_CLASS;
  ::InitCommonControlsEx(&controls);
  SetRegistryKey(REGISTRY_COMPANY);

  CUpdaterDlg dialog(MakeUpdaterBackend(m_lpCmdLine), nullptr, WindowRecordFile());
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // The dialog has ended, and with it the application.
  return FALSE;
}

}  // namespace tessavo::win32
