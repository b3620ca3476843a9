// SPDX-License-Identifier: MIT
#pragma once

// The application object, in the manner of a dialog class library: one global instance, whose
// InitInstance the program's entry point runs, and the per-user profile settings, kept in the registry
// below HKEY_CURRENT_USER\Software\<company>\<application name>\<section> once SetRegistryKey has
// named the company.

#include <windows.h>

#include <string>

#include "ui/win32/wnd.h"

namespace tessavo::win32 {

class WinApp {
 public:
  // `appName` names the application (and its settings key); by default it is the executable's file
  // name without its extension.
  explicit WinApp(std::string appName = {});
  virtual ~WinApp();
  WinApp(const WinApp&) = delete;
  WinApp& operator=(const WinApp&) = delete;

  // The one application object of the process.
  static WinApp* Current();

  // Prepares and runs the application; FALSE ends it at once (a dialog application has run by then).
  virtual BOOL InitInstance() { return FALSE; }
  // The message loop of an application that keeps running after InitInstance; its exit code.
  virtual int Run() { return 0; }

  void SetRegistryKey(const std::string& company);
  // The value, or `defaultValue` when it is not there (or no company was named).
  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& defaultValue) const;
  bool WriteProfileString(const std::string& section, const std::string& entry,
                          const std::string& value) const;
  // The key a section's values live under, relative to HKEY_CURRENT_USER; "" before SetRegistryKey.
  std::string SectionKey(const std::string& section) const;

  const std::string& AppName() const { return m_appName; }

  HINSTANCE m_hInstance = nullptr;
  std::string m_lpCmdLine;
  Wnd* m_pMainWnd = nullptr;
  // What the program ends with when InitInstance ends it without having run (wrong usage: 2).
  int m_exitCode = 0;

 private:
  std::string m_appName;
  std::string m_registryKey;  // the company; "" until SetRegistryKey
};

// The program's entry point after WinMain: runs the application object's InitInstance (and Run).
int RunApplication(HINSTANCE instance, LPSTR commandLine);

}  // namespace tessavo::win32
