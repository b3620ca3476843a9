// SPDX-License-Identifier: MIT
#pragma once

// The about box: the icon, the name and version, and "OK".

#include "ui/win32/dialog.h"

namespace tessavo::win32 {

class CAboutDlg final : public Dialog {
 public:
  explicit CAboutDlg(HWND parent = nullptr);
};

}  // namespace tessavo::win32
