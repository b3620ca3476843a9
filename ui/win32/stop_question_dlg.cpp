// SPDX-License-Identifier: MIT
#include "ui/win32/stop_question_dlg.h"

#include <string>
#include <string_view>

#include "transfer/stop_question.h"
#include "ui/win32/localised_dialog.h"
#include "ui/win32/resource.h"

namespace tessavo::win32 {
namespace {

// Over the middle of the window it asks for, where the user's eyes are.
void CentreOver(HWND dialog, HWND owner) {
  RECT ownerRect;
  RECT own;
  if (owner == nullptr || !::GetWindowRect(owner, &ownerRect) || !::GetWindowRect(dialog, &own)) {
    return;
  }
  const LONG width = own.right - own.left;
  const LONG height = own.bottom - own.top;
  const LONG x = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
  const LONG y = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
  ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

const MessageMapEntry<CStopQuestionDlg> CStopQuestionDlg::messageMap[] = {
    {WM_COMMAND, IDC_STOP, BN_CLICKED, &CStopQuestionDlg::OnStop},
};

CStopQuestionDlg::CStopQuestionDlg(HWND parent, Language language)
    : Dialog(IDD_STOP_QUESTION, parent), m_owner(parent), m_language(language) {}

BOOL CStopQuestionDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // Under the window's own caption, so that it reads as the updater's question.
  const int length = ::GetWindowTextLengthW(m_owner);
  std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(m_owner, caption.data(), length + 1);
  ::SetWindowTextW(m_hWnd, caption.c_str());
  SetLocalisedText(GetDlgItem(IDC_QUESTION_TEXT), m_language, QUESTION_STOP_UPDATE);
  SetLocalisedText(GetDlgItem(IDC_STOP), m_language, ANSWER_STOP);
  SetLocalisedText(GetDlgItem(IDCANCEL), m_language, ANSWER_CONTINUE);
  CentreOver(m_hWnd, m_owner);
  // The focus on the default, not on the first control that takes it ("Stop").
  SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(IDCANCEL)), TRUE);
  return FALSE;
}

bool CStopQuestionDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  return RouteThroughMap(*this, messageMap, message, wParam, lParam, result);
}

LRESULT CStopQuestionDlg::OnStop(WPARAM, LPARAM) {
  EndDialog(IDC_STOP);
  return 0;
}

bool AskToStopUpdate(HWND parent, Language language) {
  CStopQuestionDlg question(parent, language);
  return question.DoModal() == IDC_STOP;
}

}  // namespace tessavo::win32
