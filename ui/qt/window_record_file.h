// SPDX-License-Identifier: MIT
#pragma once

// Where the window keeps its record of each console's update (ui/window_record.h): in
// $XDG_STATE_HOME/tessavo/updates.jsonl (~/.local/state/... when it is not set), unless the setting
// "Settings" / "UpdateRecord" is false.

#include <optional>
#include <string>

#include "ui/window_record.h"

namespace tessavo {

// Where the window writes its record, or nothing when the setting switches it off.
std::optional<std::string> WindowRecordFile();

}  // namespace tessavo
