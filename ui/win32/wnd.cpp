// SPDX-License-Identifier: MIT
#include "ui/win32/wnd.h"

#include <commctrl.h>

#include <vector>

namespace tessavo::win32 {

// Turns method calls into ANSI window functions and control messages for the handle the wrapper
// holds. The list box, edit and progress bar methods go through this function, which returns only
// once the window has handled the message. No text or state is cached here, so reads ask the
// window each time.
LRESULT Wnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

int Wnd::GetWindowTextLength() const {
  return ::GetWindowTextLengthA(m_hWnd);
}

std::string Wnd::GetWindowText() const {
  // The length leaves out the terminating zero, hence the extra byte. The string is built from the
  // count actually copied, so a failed call gives "".
  std::vector<char> buffer(static_cast<std::size_t>(GetWindowTextLength()) + 1);
  const int copied = ::GetWindowTextA(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

void Wnd::SetWindowText(const std::string& text) const {
  ::SetWindowTextA(m_hWnd, text.c_str());
}

void Wnd::EnableWindow(bool enable) const {
  ::EnableWindow(m_hWnd, enable ? TRUE : FALSE);
}

void Wnd::InvalidateRect(bool erase) const {
  ::InvalidateRect(m_hWnd, nullptr, erase ? TRUE : FALSE);
}

int ListBox::InsertString(int index, const std::string& text) const {
  return static_cast<int>(
      SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
}

// An index of -1 clears the selection; the list box then answers LB_ERR although nothing failed.
int ListBox::SetCurSel(int index) const {
  return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)));
}

int ListBox::GetCount() const {
  return static_cast<int>(SendMessage(LB_GETCOUNT));
}

std::string ListBox::GetText(int index) const {
  const LRESULT length = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
  // An index without a line gives "", the same as an empty line.
  if (length == LB_ERR) {
    return {};
  }
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Equal positions select nothing and just place the caret; the view does not follow until
// ScrollCaret.
void Edit::SetSel(int start, int end) const {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void Edit::ScrollCaret() const {
  SendMessage(EM_SCROLLCARET);
}

void ProgressCtrl::SetRange32(int lower, int upper) const {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

// The result is the position before the change.
int ProgressCtrl::SetPos(int position) const {
  return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position)));
}

}  // namespace tessavo::win32
