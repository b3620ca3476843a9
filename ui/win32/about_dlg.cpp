// SPDX-License-Identifier: MIT
#include "ui/win32/about_dlg.h"

#include "ui/win32/localised_dialog.h"
#include "ui/win32/resource.h"

namespace tessavo::win32 {

CAboutDlg::CAboutDlg(HWND parent, Language language) : Dialog(IDD_ABOUTBOX, parent), m_language(language) {}

BOOL CAboutDlg::OnInitDialog() {
  const BOOL focusToFirst = Dialog::OnInitDialog();
  LocaliseDialog(m_hWnd, m_language);
  return focusToFirst;
}

}  // namespace tessavo::win32
