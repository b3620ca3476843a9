// SPDX-License-Identifier: MIT
#include "backends/virtual_bus.h"
#include "transfer/texts/ui_text.h"

namespace tessavo {

// On false, WindowBackendRequest ignores --bus and TESSAVO_BUS and keeps its request's default
// kind.
bool VirtualBusAvailable() {
  return false;
}

// Always returns null, whatever the folder, after overwriting whyNot with the reason.
std::unique_ptr<HidBackend> MakeVirtualBus(const std::filesystem::path& /*busDirectory*/,
                                           std::string& whyNot) {
  whyNot = UiText(
      "the virtual bus (--bus, TESSAVO_BUS) needs Unix sockets, which this system does not have; "
      "use --simulate for a simulated console");
  return nullptr;
}

}  // namespace tessavo
