// SPDX-License-Identifier: MIT
#pragma once

// Joining the console's text fragments into one DeviceText, and recognising the identification texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessavo {

// A console that never ends its text must not make the updater's memory grow without bound: bytes past
// this many are dropped (no real console text comes near it).
inline constexpr std::size_t DEVICE_TEXT_MAX = 4096;

// The texts a console in update mode names itself with; compared byte for byte, in this order.
inline constexpr std::string_view IDENTIFICATION_TEXTS[] = {
    "Marvek TESSAVO A4",
    "Marvek TESSAVO B4",
    "Marvek TESSAVO C4",
};

bool IsIdentificationText(std::string_view text);

// The text the reader builds from fragments. Only FIRST and ONLY clear it: handing a complete text on
// keeps it, so a stray MORE or END continues the text completed last.
class DeviceText {
 public:
  // Joins the fragment of a text report. `report` holds the bytes received (report ID first); text
  // bytes that the length announces beyond the end of the report are not there and do not count.
  void Join(std::span<const std::uint8_t> report);

  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

}  // namespace tessavo
