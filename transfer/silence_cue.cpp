// SPDX-License-Identifier: MIT
#include "transfer/silence_cue.h"
#include "transfer/text_catalogue.h"
#include "transfer/ui_text.h"

#include <algorithm>

#include "transfer/update_controller.h"

namespace tessavo {

std::string TransferTextWhileSilent(std::uint32_t silentSeconds, std::chrono::milliseconds answerTimeout) {
  if (answerTimeout <= std::chrono::milliseconds::zero()) {
    return Fill(UiText("{t} Waiting for the console: {} s"),
                {TEXT_IN_PROGRESS, std::to_string(silentSeconds)});
  }
  // Rounded up, so that a time-out of 500 ms reads as 1 s and not as 0 s.
  const auto timeoutSeconds =
      static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::seconds>(answerTimeout).count());
  // Held at the time-out: 61 silent seconds of 60 show as "60 s of 60 s".
  const std::uint64_t shown = std::min<std::uint64_t>(silentSeconds, timeoutSeconds);
  return Fill(UiText("{t} Waiting for the console: {} s of {} s"),
              {TEXT_IN_PROGRESS, std::to_string(shown), std::to_string(timeoutSeconds)});
}

// The result is a view into `transferText`, valid only as long as that text's characters are.
std::string_view SilenceCueOf(std::string_view transferText, Language language) {
  // The space belongs to the prefix, so the progress text alone, with nothing after it, yields no
  // cue.
  const std::string inProgress = Localise(language, TEXT_IN_PROGRESS) + " ";
  if (!transferText.starts_with(inProgress)) {
    return {};
  }
  return transferText.substr(inProgress.size());
}

}  // namespace tessavo
