// SPDX-License-Identifier: MIT
#include "ui/win32/about_dlg.h"

#include "ui/win32/resource.h"

namespace tessavo::win32 {

CAboutDlg::CAboutDlg(HWND parent) : Dialog(IDD_ABOUTBOX, parent) {}

}  // namespace tessavo::win32
