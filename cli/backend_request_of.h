// SPDX-License-Identifier: MIT
#pragma once

// The backend the command line asked for, as the one place that makes backends takes it.

#include "backends/backend_request.h"
#include "cli/cli_options.h"

namespace tessavo::cli {

inline BackendRequest BackendRequestOf(const BackendFlags& flags) {
  BackendRequest request;
  if (flags.simulate) {
    request.kind = BackendRequest::Kind::Simulated;
    request.simulated = flags.sim;
  } else if (flags.busDirectory) {
    request.kind = BackendRequest::Kind::VirtualBus;
    request.busDirectory = *flags.busDirectory;
  }
  return request;
}

}  // namespace tessavo::cli
