// SPDX-License-Identifier: MIT
#pragma once

// The about box: the icon, the name and version, and "OK".

#include "transfer/language.h"
#include "ui/win32/dialog.h"

namespace tessavo::win32 {

class CAboutDlg final : public Dialog {
 public:
  explicit CAboutDlg(HWND parent = nullptr, Language language = Language::English);

 protected:
  BOOL OnInitDialog() override;

 private:
  Language m_language;
};

}  // namespace tessavo::win32
