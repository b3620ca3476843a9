// SPDX-License-Identifier: MIT
#pragma once

// The window's language as the user set it: "Settings" / "Language" ("en" or "de"), beside the folder
// setting (folder_setting.h). --language wins over it, it over the system's language.

#include <string>

namespace tessavo {

inline constexpr const char* SETTINGS_LANGUAGE_KEY = "Language";

// As stored; empty when nothing is.
std::string ReadLanguageSetting();

}  // namespace tessavo
