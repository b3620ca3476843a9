// SPDX-License-Identifier: MIT
#include "backend_choice/virtual_bus.h"
#include "transfer/ui_text.h"

namespace tessavo {

// Answers for the virtual bus where the system has none: the query says no, so the command line
// leaves TESSAVO_BUS unread, and asking for the bus yields null and a reason.
bool VirtualBusAvailable() {
  return false;
}

std::unique_ptr<HidBackend> MakeVirtualBus(const std::filesystem::path& /*busDirectory*/,
                                           std::string& whyNot) {
  whyNot = UiText(
      "the virtual bus (--bus, TESSAVO_BUS) needs Unix sockets, which this system does not have; "
      "use --simulate for a simulated console");
  return nullptr;
}

}  // namespace tessavo
