// SPDX-License-Identifier: MIT
#include "os/posix/system_error_text.h"

#include <system_error>

namespace tessavo {

// Uses the generic category, whose codes are errno values.
std::string SystemErrorText(int code) {
  return std::generic_category().message(code);
}

}  // namespace tessavo
