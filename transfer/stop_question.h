// SPDX-License-Identifier: MIT
#pragma once

// The question both windows ask before a transfer is left half-sent (Escape, the close box, Alt+F4
// while the console is being updated). "Continue" is the default, and Escape in the question means
// it: leaving a console half-updated takes a deliberate "Stop".

#include <string_view>

#include "transfer/ui_text.h"

namespace tessavo {

inline constexpr std::string_view QUESTION_STOP_UPDATE =
    UiText("Stop the update? The console will then need the update again.");
inline constexpr std::string_view ANSWER_STOP = UiText("Stop");
inline constexpr std::string_view ANSWER_CONTINUE = UiText("Continue");

}  // namespace tessavo
