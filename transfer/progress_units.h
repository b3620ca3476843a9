// SPDX-License-Identifier: MIT
#pragma once

// The windows' progress controls count in int; the controller's progress is unsigned 32-bit.

#include <algorithm>
#include <climits>
#include <cstdint>

namespace tessavo {

// `value` as a progress control takes it: a count beyond what an int holds stays at the top.
constexpr int ToProgressUnits(std::uint32_t value) {
  return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX));
}

}  // namespace tessavo
