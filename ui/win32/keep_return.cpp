// SPDX-License-Identifier: MIT
#include "ui/win32/keep_return.h"

namespace tessavo::win32 {
namespace {

// Replaces an edit control's window procedure so that Enter is swallowed there and Escape is left
// to the dialog. The procedure it replaces is kept as a window property under this name; the new
// one looks it up for each message and forwards what it does not answer itself.
constexpr const char* ORIGINAL_PROC = "TessavoEditProc";

bool IsKey(LPARAM message, WPARAM key) {
  const auto* msg = reinterpret_cast<const MSG*>(message);
  // The pointer is null when the dialog code is asked for in general rather than for one key.
  return msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == key;
}

LRESULT CALLBACK KeepReturnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto original = reinterpret_cast<WNDPROC>(::GetPropA(window, ORIGINAL_PROC));
  switch (message) {
    case WM_GETDLGCODE: {
      LRESULT code = ::CallWindowProcA(original, window, message, wParam, lParam);
      if (IsKey(lParam, VK_RETURN)) {
        // Claims the key before the dialog manager turns it into a press of the default button.
        code |= DLGC_WANTMESSAGE;
      }
      // Escape is the dialog's: a multi-line edit would otherwise take it.
      if (IsKey(lParam, VK_ESCAPE)) {
        code &= ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
      }
      return code;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
      if (wParam == VK_RETURN) {
        return 0;  // read-only: nothing to insert, and nothing for the default button
      }
      break;
    case WM_NCDESTROY:
      ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      ::RemovePropA(window, ORIGINAL_PROC);
      break;
    default:
      break;
  }
  return ::CallWindowProcA(original, window, message, wParam, lParam);
}

}  // namespace

void KeepReturnInEdit(HWND edit) {
  // A second call would store KeepReturnProc as its own original, and forwarding would then
  // recurse without end.
  if (edit == nullptr || ::GetPropA(edit, ORIGINAL_PROC) != nullptr) {
    return;
  }
  const LONG_PTR original = ::GetWindowLongPtrA(edit, GWLP_WNDPROC);
  ::SetPropA(edit, ORIGINAL_PROC, reinterpret_cast<HANDLE>(original));
  ::SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeepReturnProc));
}

}  // namespace tessavo::win32
