// SPDX-License-Identifier: MIT
#include "backend_choice/virtual_bus.h"
#include "transfer/ui_text.h"

#include <system_error>

#include "device/bus/bus_backend.h"

namespace tessavo {

bool VirtualBusAvailable() {
  return true;
}

std::unique_ptr<HidBackend> MakeVirtualBus(const std::filesystem::path& busDirectory, std::string& whyNot) {
  // A folder that is not there would only ever be searched in vain: say so instead of waiting.
  std::error_code error;
  if (!std::filesystem::is_directory(busDirectory, error)) {
    whyNot = Fill(std::filesystem::exists(busDirectory, error) ? UiText("--bus {}: not a folder")
                                                               : UiText("--bus {}: no such folder"),
                  {busDirectory.string()});
    return nullptr;
  }
  return MakeVirtualBusBackend(busDirectory);
}

}  // namespace tessavo
