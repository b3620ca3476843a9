// SPDX-License-Identifier: MIT
#include "device/win32/wide_text.h"

#include <windows.h>

namespace tessavo {

// Converts UTF-16 to UTF-8 in two passes, one to measure and one to fill; a failed measurement
// gives an empty string.
std::string Utf8(const wchar_t* text, std::size_t length) {
  std::string utf8;
  if (length == 0) {
    return utf8;
  }
  // The explicit length keeps a terminator out of the count: a single L'ü' measures 2 bytes.
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (bytes > 0) {
    utf8.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes, nullptr, nullptr);
  }
  return utf8;
}

}  // namespace tessavo
