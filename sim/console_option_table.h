// SPDX-License-Identifier: MIT
#pragma once

// The simulated console's options, described once for every program that offers them: tessavo-sim
// as --NAME, tessavo-cli and the desktop window as --sim-NAME (with --simulate). Each front end
// turns the table into its own parser's options, so none of them has an option the others lack or
// reads a value differently. Plain C++: no parser library, no toolkit.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/sim_options.h"

namespace tessavo::sim {

struct ConsoleOption {
  std::string_view name;       // "error-at": --error-at in tessavo-sim, --sim-error-at elsewhere
  std::string_view valueName;  // what the help calls the value: "N", "MS", "TEXT"
  std::string_view help;
  // Puts `value` into `options`; nothing when it did, else why the value is not one this option takes.
  std::optional<std::string> (*apply)(std::string_view value, SimOptions& options);
};

inline constexpr std::string_view FRONT_END_PREFIX = "sim-";

std::span<const ConsoleOption> ConsoleOptions();

// Applies `value` to `options` as option `option` says; when it is refused, why, in words the front
// end puts after the option's name ("expected a whole number from 1 to 4294967295, got 'x'").
std::optional<std::string> ApplyConsoleOption(const ConsoleOption& option, std::string_view value,
                                              SimOptions& options);

}  // namespace tessavo::sim
