// SPDX-License-Identifier: MIT
#include "transfer/silence_cue.h"

#include <algorithm>

#include "transfer/update_controller.h"

namespace tessavo {

std::string TransferTextWhileSilent(std::uint32_t silentSeconds, std::chrono::milliseconds answerTimeout) {
  std::string text = std::string(TEXT_IN_PROGRESS) + " " + std::string(CUE_WAITING);
  if (answerTimeout <= std::chrono::milliseconds::zero()) {
    return text + std::to_string(silentSeconds) + " s";
  }
  const auto timeoutSeconds =
      static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::seconds>(answerTimeout).count());
  const std::uint64_t shown = std::min<std::uint64_t>(silentSeconds, timeoutSeconds);
  return text + std::to_string(shown) + " s of " + std::to_string(timeoutSeconds) + " s";
}

std::string_view SilenceCueOf(std::string_view transferText) {
  const std::size_t at = transferText.find(CUE_WAITING);
  if (!transferText.starts_with(TEXT_IN_PROGRESS) || at == std::string_view::npos) {
    return {};
  }
  return transferText.substr(at);
}

}  // namespace tessavo
