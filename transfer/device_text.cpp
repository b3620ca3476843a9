// SPDX-License-Identifier: MIT
#include "transfer/device_text.h"

#include <algorithm>

#include "transfer/wire_format.h"

namespace tessavo {

// Matches a finished text against the identification list, and builds such texts from input
// reports, whose status byte decides whether a fragment starts a new text or continues the one
// held.
bool IsIdentificationText(std::string_view text) {
  return std::ranges::find(IDENTIFICATION_TEXTS, text) != std::end(IDENTIFICATION_TEXTS);
}

void DeviceText::Join(std::span<const std::uint8_t> report) {
  if (report.size() <= STATUS_OFFSET) {
    return;
  }
  // Done before the length is looked at, so a starting fragment without text still empties the old
  // one.
  if (StartsText(report[STATUS_OFFSET])) {
    m_text.clear();
  }
  if (report.size() <= TEXT_LENGTH_OFFSET) {
    return;
  }
  // The length is a signed byte: 0 and 0x80..0xFF carry no text.
  const auto announced = static_cast<std::int8_t>(report[TEXT_LENGTH_OFFSET]);
  if (announced <= 0) {
    return;
  }
  const std::size_t present = report.size() - TEXT_OFFSET;
  const std::size_t count = std::min(static_cast<std::size_t>(announced), present);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = report[TEXT_OFFSET + i];
    // A zero byte is skipped rather than ending the text, so bytes after it still join.
    if (byte != 0 && m_text.size() < DEVICE_TEXT_MAX) {
      m_text.push_back(static_cast<char>(byte));
    }
  }
}

}  // namespace tessavo
