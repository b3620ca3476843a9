// SPDX-License-Identifier: MIT
#pragma once

// The two dialog templates and the one string of the window's resources, in dialog units. Controls
// are listed in tab order; the control ids become the widgets' object names.

#include <string_view>

#include "ui/qt/dialog_units.h"

namespace tessavo {

inline constexpr std::string_view IDS_ABOUTBOX = "Inf&o über Marvek TESSAVO Updater";

namespace idd_main {
inline constexpr int WIDTH = 636;
inline constexpr int HEIGHT = 277;
inline constexpr std::string_view CAPTION = "Marvek TESSAVO Updater 1.1";

inline constexpr DluRect IDOK{14, 13, 69, 25};
inline constexpr DluRect IDC_TRANSFER_LOG{13, 104, 385, 129};
inline constexpr DluRect IDC_CONNECTION_TEXT{15, 46, 383, 15};
inline constexpr DluRect IDC_PROGRESS{13, 242, 386, 15};
inline constexpr DluRect IDC_TRANSFER_BUTTON{94, 13, 67, 25};
inline constexpr DluRect IDC_TRANSFER_TEXT{15, 65, 383, 15};
inline constexpr DluRect IDC_ERROR_LIST{426, 104, 177, 152};
inline constexpr DluRect TRANSFER_STATUS_GROUP{7, 90, 401, 180};
inline constexpr DluRect ERROR_MESSAGES_GROUP{413, 90, 216, 180};
}  // namespace idd_main

namespace idd_aboutbox {
inline constexpr int WIDTH = 235;
inline constexpr int HEIGHT = 55;
inline constexpr std::string_view CAPTION = "Info über Marvek TESSAVO Updater";
inline constexpr std::string_view VERSION_LINE = "Velquor Version 1.1";
inline constexpr std::string_view SECOND_LINE = "Updater für Marvek Tessavo";

inline constexpr DluRect IDR_MAINFRAME{11, 17, 20, 20};
inline constexpr DluRect VERSION_TEXT{40, 10, 119, 8};
inline constexpr DluRect SECOND_TEXT{40, 25, 119, 8};
inline constexpr DluRect IDOK{178, 7, 50, 14};
}  // namespace idd_aboutbox

}  // namespace tessavo
