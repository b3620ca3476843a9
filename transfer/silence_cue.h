// SPDX-License-Identifier: MIT
#pragma once

// A console that says nothing in the middle of a transfer leaves the bar standing still and "EXIT"
// disabled until the answer time-out. After a few seconds of it the transfer line says that the
// updater is waiting for the console, and how long of the time-out has gone, so that nobody pulls
// the cable thinking the updater hangs.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/language.h"

namespace tessavo {

// Ticks of the 100 ms timer without a word from the console before the wait is shown.
inline constexpr std::uint32_t SILENCE_CUE_TICKS = 50;

// "Transfer in Progress... Waiting for the console: 12 s of 60 s" (without "of ..." when the answer
// time-out is not known). The seconds never pass the time-out: ticks can only come late.
std::string TransferTextWhileSilent(std::uint32_t silentSeconds, std::chrono::milliseconds answerTimeout);
// The cue in a transfer text shown in `language` ("Waiting for the console: 12 s of 60 s"), or nothing
// when it has none.
std::string_view SilenceCueOf(std::string_view transferText, Language language = Language::English);

}  // namespace tessavo
