// SPDX-License-Identifier: MIT
#include "cli/device_choice.h"
#include "transfer/ui_text.h"

#include <algorithm>

namespace tessavo::cli {
namespace {

// Splits the text of `--device` at its first '=' and sorts it into a path, a serial number or a
// port, or fills `whyNot` and returns nothing. The empty and control-character checks come before
// the split, so they hold for paths as well as for keyed values.
constexpr std::string_view SERIAL_KEY = "serial";
constexpr std::string_view PORT_KEY = "port";

bool HasControlCharacter(std::string_view text) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // count as below 0x20.
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

std::optional<DeviceChoice> ParseDeviceChoice(std::string_view text, std::string& whyNot) {
  const std::string_view forms = UiText("give a path (as `list` shows it), serial=SERIAL or port=PORT");
  if (text.empty()) {
    whyNot = Fill(UiText("--device is empty: {t}"), {forms});
    return std::nullopt;
  }
  if (HasControlCharacter(text)) {
    whyNot = Fill(UiText("--device holds a control character: {t}"), {forms});
    return std::nullopt;
  }
  const std::size_t equals = text.find('=');
  // Without '=' this is the whole text, as substr cuts npos to the length. "serial=A=B" gives the
  // key "serial" and the value "A=B".
  const std::string_view key = text.substr(0, equals);
  // A path may hold '=' too, but only after a folder separator; a word before '=' is a key.
  if (equals == std::string_view::npos || key.find_first_of("/\\") != std::string_view::npos) {
    return DeviceChoice{DeviceChoice::By::Path, std::string(text)};
  }
  const std::string_view value = text.substr(equals + 1);
  if (key != SERIAL_KEY && key != PORT_KEY) {
    whyNot = Fill(UiText("--device {}: unknown '{}=': {t}"), {text, key, forms});
    return std::nullopt;
  }
  if (value.empty()) {
    whyNot = Fill(key == SERIAL_KEY ? UiText("--device {}: the serial is missing: {t}")
                                    : UiText("--device {}: the port is missing: {t}"),
                  {text, forms});
    return std::nullopt;
  }
  return DeviceChoice{key == SERIAL_KEY ? DeviceChoice::By::Serial : DeviceChoice::By::Port,
                      std::string(value)};
}

}  // namespace tessavo::cli
