// SPDX-License-Identifier: MIT
#include "ui/win32/window_record_file.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "ui/win32/updater_dlg.h"
#include "ui/win32/win_app.h"
#include "ui/window_record.h"

namespace tessavo::win32 {
namespace {

// As the desktop window reads its boolean setting: "false" or "0" (in any case) switch it off,
// anything else, or no value, leaves it on.
bool SettingSaysOff(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value == "false" || value == "0";
}

std::optional<std::string> Utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return std::nullopt;
  }
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr) != size) {
    return std::nullopt;
  }
  return std::string(bytes.data());
}

}  // namespace

std::optional<std::string> WindowRecordFile() {
  if (const WinApp* application = WinApp::Current();
      application != nullptr &&
      SettingSaysOff(application->GetProfileString(SETTINGS_SECTION, SETTINGS_RECORD_KEY, "true"))) {
    return std::nullopt;
  }
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return std::nullopt;
  }
  const std::optional<std::string> path = Utf8(folder);
  if (!path || path->empty()) {
    return std::nullopt;
  }
  return *path + "\\Tessavo\\updates.jsonl";
}

}  // namespace tessavo::win32
