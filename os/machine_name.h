// SPDX-License-Identifier: MIT
#pragma once

// The name of the computer the updater runs on, for the update record: several laptops and jigs
// append to records that are later read together, and the name tells whose line it is.

#include <string>

namespace tessavo {

// UTF-8; empty when the system does not tell.
std::string MachineName();

}  // namespace tessavo
