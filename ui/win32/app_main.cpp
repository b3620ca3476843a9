// SPDX-License-Identifier: MIT
// tessavo-updater.exe: the application object and the program's entry point.

#include <windows.h>

#include "ui/win32/updater_app.h"
#include "ui/win32/win_app.h"

namespace {

tessavo::win32::CUpdaterApp theApp;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR commandLine, int /*showCommand*/) {
  return tessavo::win32::RunApplication(instance, commandLine);
}
