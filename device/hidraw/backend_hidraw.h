// SPDX-License-Identifier: MIT
#pragma once

// The Linux hidraw backend, with the places it looks at as parameters so that tests can point it at
// a tree of their own. MakePlatformBackend() is this with the system's places.

#include <filesystem>
#include <memory>

#include "device/hid_backend.h"

namespace tessavo {

// `sysClassHidraw` lists the nodes (hidrawN/device/uevent); `devDirectory` holds them.
std::unique_ptr<HidBackend> MakeHidrawBackend(std::filesystem::path sysClassHidraw = "/sys/class/hidraw",
                                              std::filesystem::path devDirectory = "/dev");

}  // namespace tessavo
