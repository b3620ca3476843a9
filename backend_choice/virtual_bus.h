// SPDX-License-Identifier: MIT
#pragma once

// The virtual bus where the system has Unix stream sockets; elsewhere (Windows, wine) nothing, and
// the reason, so that `--bus` says what to use instead.

#include <filesystem>
#include <memory>
#include <string>

#include "device/hid_backend.h"

namespace tessavo {

bool VirtualBusAvailable();
std::unique_ptr<HidBackend> MakeVirtualBus(const std::filesystem::path& busDirectory, std::string& whyNot);

}  // namespace tessavo
