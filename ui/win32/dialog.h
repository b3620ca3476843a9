// SPDX-License-Identifier: MIT
#pragma once

// A modal dialog from a dialog template, in the manner of a dialog class library: DoModal runs it,
// OnInitDialog prepares it, DoDataExchange binds members to controls, OnOK and OnCancel end it, and a
// derived class routes further messages through its message map (message_map.h) by overriding
// OnWndMsg.

#include <windows.h>

#include "ui/win32/data_exchange.h"
#include "ui/win32/wnd.h"

namespace tessavo::win32 {

class Dialog : public Wnd {
 public:
  explicit Dialog(UINT templateId, HWND parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog until EndDialog; its result (IDOK, IDCANCEL), or -1 when it could not be created.
  INT_PTR DoModal();
  // Runs DoDataExchange: controls to members (true) or members to controls (false).
  bool UpdateData(bool saveAndValidate = true);
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  void EndDialog(INT_PTR result) const { ::EndDialog(m_hWnd, result); }

 protected:
  // Shows the members in the controls; TRUE gives the first control the focus.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(DataExchange* /*pDX*/) {}
  // "OK" or Enter: takes the controls' values and ends the dialog with IDOK.
  virtual void OnOK();
  // Escape, or closing the window: ends the dialog with IDCANCEL.
  virtual void OnCancel();
  // Routes one message to a handler; false when the dialog has none for it.
  virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Called by a handler that wants the system's default processing of its message as well.
  LRESULT Default();

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  UINT m_templateId;
  HWND m_parent;
  bool m_defaultRequested = false;  // by the handler that is running
};

}  // namespace tessavo::win32
