// SPDX-License-Identifier: MIT
#pragma once

// Data exchange between a dialog's members and its controls: one DoDataExchange lists the bindings,
// and UpdateData runs it in either direction.

#include <windows.h>

#include <string>

#include "ui/win32/wnd.h"

namespace tessavo::win32 {

class DataExchange {
 public:
  DataExchange(HWND dialog, bool saveAndValidate) : m_hDialog(dialog), m_bSaveAndValidate(saveAndValidate) {}

  HWND m_hDialog;
  // true: controls to members (UpdateData(TRUE)); false: members to controls.
  bool m_bSaveAndValidate;
};

// Binds `control` to the dialog's control `id` (once; later exchanges leave it bound).
void DDX_Control(DataExchange* pDX, int id, Wnd& control);
// The text of control `id` and `value`, in the exchange's direction.
void DDX_Text(DataExchange* pDX, int id, std::string& value);

}  // namespace tessavo::win32
