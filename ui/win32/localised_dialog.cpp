// SPDX-License-Identifier: MIT
#include "ui/win32/localised_dialog.h"

#include <string>

#include "os/win32/wide_text.h"
#include "transfer/text_catalogue.h"

namespace tessavo::win32 {
namespace {

std::wstring TextOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

void Localise(HWND window, Language language) {
  const std::wstring text = TextOf(window);
  if (!text.empty()) {
    SetLocalisedText(window, language, Utf8FromWide(text));
  }
}

BOOL CALLBACK LocaliseChild(HWND child, LPARAM language) {
  Localise(child, static_cast<Language>(language));
  return TRUE;
}

}  // namespace

void SetLocalisedText(HWND window, Language language, std::string_view english) {
  ::SetWindowTextW(window, WideForDisplay(tessavo::Localise(language, english)).c_str());
}

void LocaliseDialog(HWND dialog, Language language) {
  if (language == Language::English) {
    return;
  }
  Localise(dialog, language);
  ::EnumChildWindows(dialog, LocaliseChild, static_cast<LPARAM>(language));
}

}  // namespace tessavo::win32
