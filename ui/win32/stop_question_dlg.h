// SPDX-License-Identifier: MIT
#pragma once

// The question before a transfer is left half-sent (IDD_STOP_QUESTION): "Stop" or "Continue", the
// default, which Escape and the question's own close box also mean.

#include <windows.h>

#include "transfer/language.h"
#include "ui/win32/dialog.h"
#include "ui/win32/message_map.h"

namespace tessavo::win32 {

class CStopQuestionDlg final : public Dialog {
 public:
  CStopQuestionDlg(HWND parent, Language language);

 protected:
  BOOL OnInitDialog() override;
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  LRESULT OnStop(WPARAM, LPARAM);

  static const MessageMapEntry<CStopQuestionDlg> messageMap[];
  HWND m_owner;
  Language m_language;
};

// Whether the user chose "Stop". Modal to `parent`, whose messages go on being handled meanwhile.
bool AskToStopUpdate(HWND parent, Language language);

}  // namespace tessavo::win32
