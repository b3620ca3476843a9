// SPDX-License-Identifier: MIT
#pragma once

// The Unix backends claim a console with an advisory lock on an open file (flock): it belongs to that
// open file, so closing it, or the process ending, lets it go.

#include <string>

#include "device/hid_backend.h"

namespace tessavo {

// Takes the exclusive lock on `fd` without waiting; InUse when another open file holds it. Records
// the outcome as the thread's last backend error.
ClaimOutcome TryExclusiveLock(int fd);

// Tries the lock on an open file of its own and lets it go at once: true when another open file has
// it. A file that cannot be opened tells nothing: false.
bool LockedByAnother(const std::string& path, int openFlags);

}  // namespace tessavo
