// SPDX-License-Identifier: MIT
#include "backends/win32_backend_selection.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "device/backends.h"
#include "sim/in_process_backend.h"
#include "sim/sim_options.h"

namespace tessavo::win32 {
namespace {

std::vector<std::string> Words(const std::string& commandLine) {
  std::istringstream stream(commandLine);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  return words;
}

std::optional<std::string> OptionValue(const std::vector<std::string>& words, const std::string& option) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == option) {
      return words[i + 1];
    }
  }
  return std::nullopt;
}

std::string EnvironmentValue(const char* name) {
  char value[32] = {};
  const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof(value));
  return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

// The simulated console is switched on a moment after the window asks for it: one that is there at
// start-up would be asked to be switched off first. It answers at once unless told to take its time
// (--sim-latency MS or TESSAVO_SIM_LATENCY_MS, for a demonstration that lasts).
sim::SimOptions SimulatedConsole(const std::vector<std::string>& words) {
  sim::SimOptions options;
  options.appearDelay = std::chrono::milliseconds(1500);
  std::string latency =
      OptionValue(words, "--sim-latency").value_or(EnvironmentValue("TESSAVO_SIM_LATENCY_MS"));
  char* end = nullptr;
  const long milliseconds = std::strtol(latency.c_str(), &end, 10);
  if (!latency.empty() && *end == '\0' && milliseconds > 0) {
    options.latency = std::chrono::milliseconds(milliseconds);
  }
  return options;
}

}  // namespace

bool WantsSimulatedConsole(const std::string& commandLine) {
  const std::vector<std::string> words = Words(commandLine);
  for (const std::string& word : words) {
    if (word == "--simulate") {
      return true;
    }
  }
  return EnvironmentValue("TESSAVO_SIMULATE") == "1";
}

std::unique_ptr<HidBackend> MakeUpdaterBackend(const std::string& commandLine) {
  if (WantsSimulatedConsole(commandLine)) {
    return sim::MakeInProcessBackend(SimulatedConsole(Words(commandLine)));
  }
  return MakePlatformBackend();
}

}  // namespace tessavo::win32
