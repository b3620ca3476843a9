// SPDX-License-Identifier: MIT
#include "cli/device_choice.h"

#include <algorithm>

namespace tessavo::cli {
namespace {

constexpr std::string_view SERIAL_KEY = "serial";
constexpr std::string_view PORT_KEY = "port";

bool HasControlCharacter(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

std::optional<DeviceChoice> ParseDeviceChoice(std::string_view text, std::string& whyNot) {
  const std::string forms = "give a path (as `list` shows it), serial=SERIAL or port=PORT";
  if (text.empty()) {
    whyNot = "--device is empty: " + forms;
    return std::nullopt;
  }
  if (HasControlCharacter(text)) {
    whyNot = "--device holds a control character: " + forms;
    return std::nullopt;
  }
  const std::size_t equals = text.find('=');
  const std::string_view key = text.substr(0, equals);
  // A path may hold '=' too, but only after a folder separator; a word before '=' is a key.
  if (equals == std::string_view::npos || key.find_first_of("/\\") != std::string_view::npos) {
    return DeviceChoice{DeviceChoice::By::Path, std::string(text)};
  }
  const std::string_view value = text.substr(equals + 1);
  if (key != SERIAL_KEY && key != PORT_KEY) {
    whyNot = "--device " + std::string(text) + ": unknown '" + std::string(key) + "=': " + forms;
    return std::nullopt;
  }
  if (value.empty()) {
    whyNot = "--device " + std::string(text) + ": the " + std::string(key) + " is missing: " + forms;
    return std::nullopt;
  }
  return DeviceChoice{key == SERIAL_KEY ? DeviceChoice::By::Serial : DeviceChoice::By::Port,
                      std::string(value)};
}

}  // namespace tessavo::cli
