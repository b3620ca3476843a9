// SPDX-License-Identifier: MIT
#pragma once

// Message maps in the manner of a dialog class library: each dialog class keeps a static table that
// names, for a window message (or a control's command), the member that handles it. Messages not in
// the table get the system's default processing.
//
//   const MessageMapEntry<CMyDlg> CMyDlg::messageMap[] = {
//       {WM_TIMER, 0, 0, &CMyDlg::OnTimer},
//       {WM_COMMAND, IDC_START, BN_CLICKED, &CMyDlg::OnStart},
//   };

#include <windows.h>

#include <cstddef>

namespace tessavo::win32 {

template <typename Owner>
struct MessageMapEntry {
  UINT message;
  // For WM_COMMAND: the control that sends it and its notification code (BN_CLICKED); 0 otherwise.
  UINT controlId;
  UINT notifyCode;
  // The handler's result is the message's result; a handler that wants the default processing as
  // well calls Default().
  LRESULT (Owner::*handler)(WPARAM wParam, LPARAM lParam);
};

// Calls the handler that `map` names for the message; false when there is none.
template <typename Owner, std::size_t N>
bool RouteThroughMap(Owner& owner, const MessageMapEntry<Owner> (&map)[N], UINT message, WPARAM wParam,
                     LPARAM lParam, LRESULT& result) {
  for (const MessageMapEntry<Owner>& entry : map) {
    if (entry.message != message) {
      continue;
    }
    if (message == WM_COMMAND && (entry.controlId != LOWORD(wParam) || entry.notifyCode != HIWORD(wParam))) {
      continue;
    }
    result = (owner.*entry.handler)(wParam, lParam);
    return true;
  }
  return false;
}

}  // namespace tessavo::win32
