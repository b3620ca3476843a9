// SPDX-License-Identifier: MIT
#pragma once

// What `--device` names: an interface by its path (as `list` prints it), or a console by its serial
// number or its USB port. A serial number or a port stays the same when the console is switched off
// and on; the path may not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessavo::cli {

struct DeviceChoice {
  enum class By : std::uint8_t { Path, Serial, Port };
  By by = By::Path;
  std::string value;

  friend bool operator==(const DeviceChoice&, const DeviceChoice&) = default;
};

// "serial=TEXT", "port=TEXT" or a path. Nothing when the text is none of these (empty, an empty
// value, a key we do not know, control characters); `whyNot` then says what is wrong.
std::optional<DeviceChoice> ParseDeviceChoice(std::string_view text, std::string& whyNot);

}  // namespace tessavo::cli
