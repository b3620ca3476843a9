// SPDX-License-Identifier: MIT
#pragma once

// The backend the command line asked for, as the one place that makes backends takes it.

#include "backend_choice/backend_request.h"
#include "cli/cli_options.h"

namespace tessavo::cli {

inline BackendRequest BackendRequestOf(const BackendFlags& flags) {
  return RequestedBackend(flags.simulate, flags.busDirectory, flags.sim);
}

}  // namespace tessavo::cli
