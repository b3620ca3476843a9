// SPDX-License-Identifier: MIT
#include "ui/win32/dialog.h"

#include <utility>

#include "ui/win32/resource_handle.h"

namespace tessavo::win32 {
namespace {

// Dialog procedures return these messages' results directly instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
  switch (message) {
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
      return true;
    default:
      return false;
  }
}

}  // namespace

Dialog::Dialog(UINT templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}

Dialog::~Dialog() = default;

// Passes this object as the dialog's creation parameter, which comes back as lParam of
// WM_INITDIALOG, where DialogProc ties the object to its window.
INT_PTR Dialog::DoModal() {
  return ::DialogBoxParamA(GetResourceHandle(), MAKEINTRESOURCEA(m_templateId), m_parent, &Dialog::DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

bool Dialog::UpdateData(bool saveAndValidate) {
  DataExchange exchange(m_hWnd, saveAndValidate);
  DoDataExchange(&exchange);
  return true;
}

BOOL Dialog::OnInitDialog() {
  UpdateData(false);
  return TRUE;
}

void Dialog::OnOK() {
  // The controls are read before the dialog ends, while their windows still exist.
  UpdateData(true);
  EndDialog(IDOK);
}

void Dialog::OnCancel() {
  EndDialog(IDCANCEL);
}

bool Dialog::OnWndMsg(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*result*/) {
  return false;
}

// Only sets a flag: Dispatch then returns FALSE, which makes the system process the message, and
// the handler's own result is dropped.
LRESULT Dialog::Default() {
  m_defaultRequested = true;
  return 0;
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    return OnInitDialog();
  }
  // A handler may run a nested message loop (a file dialog); the flag belongs to the outer handler.
  const bool outerRequest = std::exchange(m_defaultRequested, false);
  LRESULT result = 0;
  bool handled = OnWndMsg(message, wParam, lParam, result);
  // Runs only when the message map left the command alone. BN_CLICKED is 0, so the IDOK and
  // IDCANCEL commands the system sends for Enter and Escape match as well.
  if (!handled && message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDOK) {
      OnOK();
      handled = true;
    } else if (LOWORD(wParam) == IDCANCEL) {
      OnCancel();
      handled = true;
    }
  }
  // Takes this message's answer and puts the outer one back. If an outer handler called Default()
  // and then opened a file dialog, nested messages start from false and the outer handler still
  // finds true.
  const bool wantsDefault = std::exchange(m_defaultRequested, outerRequest);
  if (!handled || wantsDefault) {
    return FALSE;
  }
  // A WM_CTLCOLORSTATIC handler's brush, for instance, is the return value itself; for other
  // messages TRUE only says "handled" and the result is read from DWLP_MSGRESULT.
  if (ReturnsResultDirectly(message)) {
    return static_cast<INT_PTR>(result);
  }
  ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, static_cast<LONG_PTR>(result));
  return TRUE;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lParam);
    ::SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->m_hWnd = window;
  } else {
    self = reinterpret_cast<Dialog*>(::GetWindowLongPtrA(window, DWLP_USER));
  }
  // Messages before WM_INITDIALOG (the font, the sizes) go to the default processing.
  if (self == nullptr) {
    return FALSE;
  }
  const INT_PTR result = self->Dispatch(message, wParam, lParam);
  // The window's last message. The handle is cleared only after Dispatch, which still uses it to
  // store a result.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrA(window, DWLP_USER, 0);
    self->m_hWnd = nullptr;
  }
  return result;
}

}  // namespace tessavo::win32
