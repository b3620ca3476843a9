// SPDX-License-Identifier: MIT
#pragma once

// Where the window keeps its record of each console's update (ui/window_record.h): in the
// user's local application data folder, Tessavo\updates.jsonl, unless the setting "Settings" /
// "UpdateRecord" is false.

#include <optional>
#include <string>

namespace tessavo::win32 {

// The file (UTF-8), or nothing when the setting switches the record off or the system names no
// such folder.
std::optional<std::string> WindowRecordFile();

}  // namespace tessavo::win32
