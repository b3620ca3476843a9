// SPDX-License-Identifier: MIT
#include "ui/win32/win_app.h"

#include <utility>
#include <vector>

namespace tessavo::win32 {
namespace {

// Keeps a pointer to the current application object and stores per-user text settings in the
// registry. Constructing a WinApp registers it here, so one must exist before RunApplication,
// which fills in its instance and command line before calling InitInstance. Reading and writing a
// setting both build their key with SectionKey, so until SetRegistryKey names a company, reads
// give the default and writes return false.
WinApp* g_application = nullptr;

std::string ExecutableBaseName() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return "application";
    }
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length is a whole path; otherwise the buffer doubles and the call is repeated.
    if (length < path.size()) {
      std::string name(path.data(), length);
      // Without a separator, npos + 1 wraps to 0 and the whole name stays. Only the last extension
      // goes: "C:\Tools\app.v2.exe" gives "app.v2".
      name = name.substr(name.find_last_of("\\/") + 1);
      const std::size_t dot = name.find_last_of('.');
      return dot == std::string::npos ? name : name.substr(0, dot);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

WinApp::WinApp(std::string appName) : m_appName(appName.empty() ? ExecutableBaseName() : std::move(appName)) {
  g_application = this;
}

WinApp::~WinApp() {
  // An object constructed later may have taken the pointer over; destroying the earlier one must
  // not clear it.
  if (g_application == this) {
    g_application = nullptr;
  }
}

WinApp* WinApp::Current() {
  return g_application;
}

void WinApp::SetRegistryKey(const std::string& company) {
  m_registryKey = company;
}

std::string WinApp::SectionKey(const std::string& section) const {
  if (m_registryKey.empty()) {
    return {};
  }
  return "Software\\" + m_registryKey + "\\" + m_appName + "\\" + section;
}

std::string WinApp::GetProfileString(const std::string& section, const std::string& entry,
                                     const std::string& defaultValue) const {
  const std::string key = SectionKey(section);
  if (key.empty()) {
    return defaultValue;
  }
  DWORD size = 0;
  if (::RegGetValueA(HKEY_CURRENT_USER, key.c_str(), entry.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0) {
    return defaultValue;
  }
  std::vector<char> value(size);
  // The value can change between the two calls; if it has outgrown the buffer, this one fails and
  // the default is returned.
  if (::RegGetValueA(HKEY_CURRENT_USER, key.c_str(), entry.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                     &size) != ERROR_SUCCESS) {
    return defaultValue;
  }
  return std::string(value.data());  // the size counts the terminating zero
}

bool WinApp::WriteProfileString(const std::string& section, const std::string& entry,
                                const std::string& value) const {
  const std::string key = SectionKey(section);
  if (key.empty()) {
    return false;
  }
  HKEY handle = nullptr;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The stored size of a REG_SZ includes the terminating zero: "abc" is written as 4 bytes.
  const LONG written =
      ::RegSetValueExA(handle, entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
  ::RegCloseKey(handle);
  return written == ERROR_SUCCESS;
}

int RunApplication(HINSTANCE instance, LPSTR commandLine) {
  WinApp* application = WinApp::Current();
  if (application == nullptr) {
    return 1;
  }
  application->m_hInstance = instance;
  application->m_lpCmdLine = commandLine != nullptr ? commandLine : "";
  if (!application->InitInstance()) {
    return application->m_exitCode;
  }
  return application->Run();
}

}  // namespace tessavo::win32
