// SPDX-License-Identifier: MIT
#pragma once

// The Unix backends claim a console with the exclusive lock on an open file of it (the hidraw node,
// the bus device's lock file).

#include "device/hid_backend.h"

namespace tessavo {

// Takes the lock on `fd` without waiting; InUse when another open file holds it. Records the outcome
// as the thread's last backend error.
ClaimOutcome ClaimByLock(int fd);

}  // namespace tessavo
