// SPDX-License-Identifier: MIT
#include "device/win32/system_error_text.h"

#include <windows.h>

#include <string_view>

namespace tessavo {
namespace {

// The wide text in UTF-8: the ANSI code page would turn every umlaut into bytes that neither the
// windows nor the terminal can show.
std::string Utf8(const wchar_t* text, std::size_t length) {
  std::string utf8;
  if (length == 0) {
    return utf8;
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (bytes > 0) {
    utf8.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes, nullptr, nullptr);
  }
  return utf8;
}

}  // namespace

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // Language 0 lets the system fall back from the user's language to one it has the text in.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string message = buffer != nullptr ? Utf8(buffer, length) : std::string();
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
