// SPDX-License-Identifier: MIT
#include "backends/cli_backend_choice.h"

#include <chrono>
#include <filesystem>

#include "backends/virtual_bus.h"
#include "device/backends.h"
#include "sim/in_process_backend.h"

namespace tessavo::cli {

// Picks the backend from the flags, with simulation ahead of a bus folder and the platform's
// devices as the fallback. Only the bus branch can fill in whyNot here. Listing shares this choice
// except for a simulated console, which it starts itself.
std::unique_ptr<HidBackend> MakeBackend(const BackendFlags& flags, std::string& whyNot) {
  if (flags.simulate) {
    return sim::MakeInProcessBackend(flags.sim);
  }
  if (flags.busDirectory) {
    return MakeVirtualBus(std::filesystem::path(*flags.busDirectory), whyNot);
  }
  return MakePlatformBackend();
}

std::unique_ptr<HidBackend> MakeBackendToList(const BackendFlags& flags, std::string& whyNot) {
  if (!flags.simulate) {
    return MakeBackend(flags, whyNot);
  }
  sim::SimOptions options = flags.sim;
  options.appearDelay = std::chrono::milliseconds(0);
  // The backend keeps the console running after this handle on it has gone.
  const sim::InProcessConsole console(options);
  // A listing that looked before the console had appeared would miss it, hence the wait.
  console.WaitForConsole(1, std::chrono::seconds(5));
  return console.MakeBackend();
}

}  // namespace tessavo::cli
