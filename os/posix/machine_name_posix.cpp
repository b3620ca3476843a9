// SPDX-License-Identifier: MIT
#include "os/machine_name.h"

#include <unistd.h>

#include <array>

namespace tessavo {

std::string MachineName() {
  // A name that fills the buffer may have been cut without its ending zero.
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) {
    return {};
  }
  return name.data();
}

}  // namespace tessavo
