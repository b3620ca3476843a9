// SPDX-License-Identifier: MIT
#pragma once

// The one per-user setting: "Settings" / "Path", the folder in which the data-file dialog opens. It
// lives in QSettings under the organisation "Marvek" and the application's name (both set at start-up).

#include <string>

namespace tessavo {

inline constexpr const char* SETTINGS_GROUP = "Settings";
inline constexpr const char* SETTINGS_PATH_KEY = "Path";

// "Marvek" in the user's home on Linux, "C:\Marvek\" on Windows.
std::string DefaultDataFolder();

// The folder as stored, or the default when nothing is stored yet.
std::string ReadDataFolderSetting();
void WriteDataFolderSetting(const std::string& folder);

}  // namespace tessavo
