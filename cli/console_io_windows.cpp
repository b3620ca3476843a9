// SPDX-License-Identifier: MIT
#include "cli/console_io.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

namespace tessavo::cli {

bool StderrIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

void PrepareStandardStreams() {
  SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode)) {
    SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

}  // namespace tessavo::cli
