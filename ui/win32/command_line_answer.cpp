// SPDX-License-Identifier: MIT
#include "ui/win32/command_line_answer.h"

#include <windows.h>

namespace tessavo::win32 {
namespace {

bool WriteAll(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE &&
         written == text.size();
}

// A window program has no console of its own; one started from a command prompt can write to
// that prompt's once it has attached to it.
bool WriteToParentConsole(const std::string& text) {
  static const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
  if (!attached) {
    return false;
  }
  const HANDLE console = ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool done = WriteAll(console, text);
  ::CloseHandle(console);
  return done;
}

void Show(DWORD stream, const std::string& text, UINT icon) {
  if (text.empty()) {
    return;
  }
  const HANDLE handle = ::GetStdHandle(stream);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && WriteAll(handle, text)) {
    return;
  }
  if (WriteToParentConsole(text)) {
    return;
  }
  ::MessageBoxA(nullptr, text.c_str(), "tessavo-updater", MB_OK | icon);
}

}  // namespace

void ShowCommandLineAnswer(const std::string& out, const std::string& err) {
  Show(STD_OUTPUT_HANDLE, out, MB_ICONINFORMATION);
  Show(STD_ERROR_HANDLE, err, MB_ICONERROR);
}

}  // namespace tessavo::win32
