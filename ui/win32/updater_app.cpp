// SPDX-License-Identifier: MIT
#include "ui/win32/updater_app.h"

#include <commctrl.h>

#include "backends/win32_backend_selection.h"
#include "ui/win32/updater_dlg.h"

namespace tessavo::win32 {

BOOL CUpdaterApp::InitInstance() {
  // The progress bar is a common control; its window class exists only once registered.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_PROGRESS_CLASS;
  ::InitCommonControlsEx(&controls);
  SetRegistryKey(REGISTRY_COMPANY);

  CUpdaterDlg dialog(MakeUpdaterBackend(m_lpCmdLine));
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // The dialog has ended, and with it the application.
  return FALSE;
}

}  // namespace tessavo::win32
