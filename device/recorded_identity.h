// SPDX-License-Identifier: MIT
#pragma once

// The console as an update record names it (the terminal's and the windows'): the model it gave, and
// where the system says it is.

#include <string>
#include <utility>

#include "device/hid_backend.h"
#include "transfer/update_record_builder.h"

namespace tessavo {

inline ConsoleIdentity RecordedIdentity(const HidIdentity& identity, std::string model) {
  return {std::move(model), identity.port, identity.serialNumber};
}

}  // namespace tessavo
