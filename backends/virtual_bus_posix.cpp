// SPDX-License-Identifier: MIT
#include "backends/virtual_bus.h"
#include "device/bus/bus_backend.h"

namespace tessavo {

bool VirtualBusAvailable() {
  return true;
}

std::unique_ptr<HidBackend> MakeVirtualBus(const std::filesystem::path& busDirectory,
                                           std::string& /*whyNot*/) {
  return MakeVirtualBusBackend(busDirectory);
}

}  // namespace tessavo
