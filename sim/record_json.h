// SPDX-License-Identifier: MIT
#pragma once

// The record file of `tessavo-sim --record`: {"consoles": n, "finished": bool, "reports": [hex of
// each output report as received], "lines": [accepted payload lines], "consolesFinished": n}.

#include <string>

#include "sim/sim_record.h"

namespace tessavo::sim {

std::string RecordJson(const SimRecord& record);

}  // namespace tessavo::sim
