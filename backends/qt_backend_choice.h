// SPDX-License-Identifier: MIT
#pragma once

// Which bus the window talks to: the in-process simulated console (`--simulate` or
// TESSAVO_SIMULATE=1; `--sim-latency MS` or TESSAVO_SIM_LATENCY_MS makes it answer slowly), a virtual
// bus folder (`--bus DIR` or TESSAVO_BUS=DIR), or the system's HID devices.

#include <QStringList>
#include <memory>

#include "device/hid_backend.h"

namespace tessavo {

std::unique_ptr<HidBackend> ChooseBackend(const QStringList& arguments);

}  // namespace tessavo
