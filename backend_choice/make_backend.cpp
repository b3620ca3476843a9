// SPDX-License-Identifier: MIT
#include <chrono>

#include "backend_choice/backend_request.h"
#include "backend_choice/virtual_bus.h"
#include "device/platform_backend.h"
#include "sim/in_process_backend.h"

namespace tessavo {

// Turns a request into a backend by its kind, passing whyNot on only to the virtual bus. The
// variant for listing differs for a simulated console alone, which it starts itself and waits for
// before handing out the backend; other kinds go through MakeBackend.
std::unique_ptr<HidBackend> MakeBackend(const BackendRequest& request, std::string& whyNot) {
  switch (request.kind) {
    case BackendRequest::Kind::Simulated:
      return sim::MakeInProcessBackend(request.simulated);
    case BackendRequest::Kind::VirtualBus:
      return MakeVirtualBus(request.busDirectory, whyNot);
    case BackendRequest::Kind::Platform:
      break;
  }
  return MakePlatformBackend();
}

std::unique_ptr<HidBackend> MakeBackendToList(const BackendRequest& request, std::string& whyNot) {
  if (request.kind != BackendRequest::Kind::Simulated) {
    return MakeBackend(request, whyNot);
  }
  sim::SimOptions options = request.simulated;
  // Overrides whatever delay the request carries, in a copy, so the caller's request stays as it
  // was.
  options.appearDelay = std::chrono::milliseconds(0);
  // The backend keeps the console running after this handle on it has gone.
  const sim::InProcessConsole console(options);
  console.WaitForConsole(1, std::chrono::seconds(5));
  return console.MakeBackend();
}

}  // namespace tessavo
