// SPDX-License-Identifier: MIT
#include "backends/window_command_line.h"

#include <algorithm>
#include <cstdint>

#include "backends/virtual_bus.h"
#include "transfer/whole_number.h"

namespace tessavo {
namespace {

std::optional<std::string> OptionValue(const std::vector<std::string>& words, const std::string& option) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == option) {
      return words[i + 1];
    }
  }
  return std::nullopt;
}

std::optional<std::string> NonEmpty(std::optional<std::string> value) {
  return value && !value->empty() ? value : std::nullopt;
}

// It answers at once unless told to take its time (a demo that lasts, a picture of the window in the
// middle of a transfer); a latency that is not a positive number is no latency.
SimulatedConsoleOptions SimulatedConsole(const std::vector<std::string>& words,
                                         const EnvironmentLookup& environment) {
  SimulatedConsoleOptions options;
  options.appearDelay = SIMULATED_APPEAR_DELAY;
  const std::string latency = NonEmpty(OptionValue(words, "--sim-latency"))
                                  .value_or(environment("TESSAVO_SIM_LATENCY_MS").value_or(std::string()));
  if (const std::optional<std::chrono::milliseconds> slower = SimulatedLatency(latency)) {
    options.latency = *slower;
  }
  return options;
}

}  // namespace

std::optional<std::chrono::milliseconds> SimulatedLatency(std::string_view text) {
  // As the simulated console's own latency option bounds it.
  constexpr std::uint64_t MAX_LATENCY_MS = 0xFFFF'FFFF;
  const std::optional<std::uint64_t> milliseconds = ParseWholeNumber(text, 1, MAX_LATENCY_MS);
  if (!milliseconds) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(*milliseconds);
}

BackendRequest WindowBackendRequest(const std::vector<std::string>& arguments,
                                    const EnvironmentLookup& environment) {
  BackendRequest request;
  if (std::find(arguments.begin(), arguments.end(), "--simulate") != arguments.end() ||
      environment("TESSAVO_SIMULATE") == "1") {
    request.kind = BackendRequest::Kind::Simulated;
    request.simulated = SimulatedConsole(arguments, environment);
    return request;
  }
  if (VirtualBusAvailable()) {
    std::optional<std::string> bus = NonEmpty(OptionValue(arguments, "--bus"));
    if (!bus) {
      bus = NonEmpty(environment("TESSAVO_BUS"));
    }
    if (bus) {
      request.kind = BackendRequest::Kind::VirtualBus;
      request.busDirectory = *bus;
    }
  }
  return request;
}

}  // namespace tessavo
