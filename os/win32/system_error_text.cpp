// SPDX-License-Identifier: MIT
#include "os/win32/system_error_text.h"

#include <windows.h>

#include <string_view>

#include "os/win32/wide_text.h"

namespace tessavo {

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // Language 0 lets the system fall back from the user's language to one it has the text in.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string message = buffer != nullptr ? Utf8FromWide(std::wstring_view(buffer, length)) : std::string();
  LocalFree(buffer);
  // The system's texts end with CR LF.
  while (!message.empty() && std::string_view(" \t\r\n").find(message.back()) != std::string_view::npos) {
    message.pop_back();
  }
  if (message.empty()) {
    message = "error " + std::to_string(code);
  }
  return message;
}

}  // namespace tessavo
