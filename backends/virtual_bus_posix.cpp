/*
 * Passes the bus folder straight to the device layer's backend factory and leaves the reason
 * string untouched.
 */
#include "backends/virtual_bus.h"

#include "device/backends.h"

namespace tessavo::cli {

std::unique_ptr<HidBackend> MakeVirtualBus(const std::filesystem::path& busDirectory,
                                           std::string& /*whyNot*/) {
  return MakeVirtualBusBackend(busDirectory);
}

}  // namespace tessavo::cli
