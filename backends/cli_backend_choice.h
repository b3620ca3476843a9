// SPDX-License-Identifier: MIT
#pragma once

// The HID backend a command looks for consoles on: the simulated console in this process
// (--simulate), a virtual bus folder (--bus DIR, TESSAVO_BUS), or the platform's HID devices.

#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "device/hid_backend.h"

namespace tessavo::cli {

// Nothing when the backend named cannot be had here; `whyNot` then says why.
std::unique_ptr<HidBackend> MakeBackend(const BackendFlags& flags, std::string& whyNot);

// The same for a look at what is there now (`list`): a simulated console is switched on at once, and
// the backend is handed out once it has appeared.
std::unique_ptr<HidBackend> MakeBackendToList(const BackendFlags& flags, std::string& whyNot);

}  // namespace tessavo::cli
