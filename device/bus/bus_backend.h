// SPDX-License-Identifier: MIT
#pragma once

// The virtual HID bus as a backend, where Unix stream sockets exist (see docs/virtual-bus.md).

#include <filesystem>
#include <memory>

#include "device/hid_backend.h"

namespace tessavo {

// The devices are the sockets DIR/*.sock, examined in the order of their names.
std::unique_ptr<HidBackend> MakeVirtualBusBackend(const std::filesystem::path& busDirectory);

}  // namespace tessavo
