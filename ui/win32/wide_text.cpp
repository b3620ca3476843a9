// SPDX-License-Identifier: MIT
#include "ui/win32/wide_text.h"

#include <windows.h>

namespace tessavo::win32 {
namespace {

std::wstring Widen(UINT codePage, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  const int size = static_cast<int>(bytes.size());
  const int wide = ::MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (wide <= 0) {
    return {};
  }
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(codePage, flags, bytes.data(), size, text.data(), wide);
  return text;
}

std::string Narrow(UINT codePage, std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int bytes = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::wstring ToWide(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  std::wstring text = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, bytes);
  if (!text.empty()) {
    return text;
  }
  return Widen(CP_ACP, 0, bytes);
}

std::string ToUtf8(std::wstring_view text) {
  return Narrow(CP_UTF8, text);
}

std::string ToCodePage(std::string_view utf8) {
  return Narrow(CP_ACP, ToWide(utf8));
}

}  // namespace tessavo::win32
