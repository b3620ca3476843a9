// SPDX-License-Identifier: MIT
#include "os/win32/wide_text.h"

#include <windows.h>

namespace tessavo {
namespace {

std::wstring Widen(UINT codePage, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  const int length = static_cast<int>(bytes.size());
  const int characters = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
  if (characters <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(characters), L'\0');
  MultiByteToWideChar(codePage, flags, bytes.data(), length, wide.data(), characters);
  return wide;
}

std::string Narrow(UINT codePage, std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::string Utf8FromWide(std::wstring_view text) {
  return Narrow(CP_UTF8, text);
}

std::wstring WideFromUtf8(std::string_view text) {
  return Widen(CP_UTF8, 0, text);
}

std::wstring WideForDisplay(std::string_view bytes) {
  std::wstring text = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, bytes);
  return text.empty() ? Widen(CP_ACP, 0, bytes) : text;
}

std::string CodePageFromUtf8(std::string_view utf8) {
  return Narrow(CP_ACP, WideFromUtf8(utf8));
}

}  // namespace tessavo
