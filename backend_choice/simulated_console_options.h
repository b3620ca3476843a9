// SPDX-License-Identifier: MIT
#pragma once

// The simulated console's options as the front ends offer them (--sim-NAME, with --simulate): the
// table that the simulator program reads too, handed to the front ends here, so that they reach the
// simulated console only through the backends layer.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "backend_choice/backend_request.h"
#include "sim/console_option_table.h"

namespace tessavo {

using SimulatedConsoleOption = sim::ConsoleOption;

// "--sim-error-at" in a front end is "--error-at" in the simulator program.
inline constexpr std::string_view SIMULATED_OPTION_PREFIX = sim::FRONT_END_PREFIX;

inline std::span<const SimulatedConsoleOption> SimulatedConsoleOptionTable() {
  return sim::ConsoleOptions();
}

// Nothing when `value` was applied, else why the option does not take it.
inline std::optional<std::string> ApplySimulatedConsoleOption(const SimulatedConsoleOption& option,
                                                              std::string_view value,
                                                              SimulatedConsoleOptions& options) {
  return sim::ApplyConsoleOption(option, value, options);
}

}  // namespace tessavo
