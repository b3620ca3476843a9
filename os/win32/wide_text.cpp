// SPDX-License-Identifier: MIT
#include "os/win32/wide_text.h"

#include <windows.h>

namespace tessavo {

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int characters = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (characters <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(characters), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), characters);
  return wide;
}

}  // namespace tessavo
