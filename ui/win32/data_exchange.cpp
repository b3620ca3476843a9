// SPDX-License-Identifier: MIT
#include "ui/win32/data_exchange.h"

namespace tessavo::win32 {

// Binds window wrappers to a dialog's controls and copies text between a control and a string, in
// the direction the exchange object carries.
void DDX_Control(DataExchange* pDX, int id, Wnd& control) {
  if (control.m_hWnd == nullptr) {
    control.Attach(::GetDlgItem(pDX->m_hDialog, id));
  }
}

void DDX_Text(DataExchange* pDX, int id, std::string& value) {
  Wnd item;
  item.Attach(::GetDlgItem(pDX->m_hDialog, id));
  if (pDX->m_bSaveAndValidate) {
    value = item.GetWindowText();
    return;
  }
  item.SetWindowText(value);
}

}  // namespace tessavo::win32
