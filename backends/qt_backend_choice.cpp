// SPDX-License-Identifier: MIT
#include "backends/qt_backend_choice.h"

#include "device/backends.h"
#include "sim/in_process_backend.h"

namespace tessavo {

std::unique_ptr<HidBackend> ChooseBackend(const WindowCommandLine& commandLine) {
  if (commandLine.simulate) {
    return sim::MakeInProcessBackend(commandLine.sim);
  }
  if (commandLine.bus) {
    return MakeVirtualBusBackend(*commandLine.bus);
  }
  return MakePlatformBackend();
}

}  // namespace tessavo
