// SPDX-License-Identifier: MIT
#pragma once

// Thin wrappers of a window handle and of the three kinds of control the main dialog binds, in the
// manner of a dialog class library. They own nothing: the dialog's template creates the windows and
// the system destroys them with the dialog.

#include <windows.h>

#include <string>

namespace tessavo::win32 {

class Wnd {
 public:
  HWND GetSafeHwnd() const { return m_hWnd; }
  void Attach(HWND window) { m_hWnd = window; }
  void Detach() { m_hWnd = nullptr; }

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  int GetWindowTextLength() const;
  std::string GetWindowText() const;
  void SetWindowText(const std::string& text) const;
  void EnableWindow(bool enable) const;
  void InvalidateRect(bool erase) const;

  HWND m_hWnd = nullptr;
};

class ListBox : public Wnd {
 public:
  // The index of the new line; index -1 inserts at the end without sorting.
  int InsertString(int index, const std::string& text) const;
  int SetCurSel(int index) const;
  int GetCount() const;
  std::string GetText(int index) const;
};

class Edit : public Wnd {
 public:
  void SetSel(int start, int end) const;
  void ScrollCaret() const;
};

class ProgressCtrl : public Wnd {
 public:
  void SetRange32(int lower, int upper) const;
  int SetPos(int position) const;
};

}  // namespace tessavo::win32
