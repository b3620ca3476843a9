// SPDX-License-Identifier: MIT
#include "cli/console_io.h"

#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

namespace tessavo::cli {
namespace {

// The console window outlives us (cmd.exe, PowerShell): what we change on it is put back at exit.
UINT g_outputCodePage = 0;
DWORD g_errorMode = 0;
bool g_errorModeChanged = false;

void RestoreConsole() {
  if (g_outputCodePage != 0) {
    SetConsoleOutputCP(g_outputCodePage);
  }
  if (g_errorModeChanged) {
    SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), g_errorMode);
  }
}

}  // namespace

bool StderrIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

void PrepareStandardStreams() {
  g_outputCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode)) {
    g_errorMode = mode;
    g_errorModeChanged = SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != FALSE;
  }
  std::atexit(RestoreConsole);
}

}  // namespace tessavo::cli
