// SPDX-License-Identifier: MIT
#pragma once

// An advisory lock on an open file (flock): it belongs to that open file, so closing it, or the
// process ending, lets it go. How the Unix backends claim a console.

#include <string>

namespace tessavo {

// Takes the exclusive lock on `fd` without waiting: 0 when taken, EWOULDBLOCK when another open file
// holds it, else the errno of the failed try.
int TryExclusiveLock(int fd);

// Tries the lock on an open file of its own and lets it go at once: true when another open file has
// it. A file that cannot be opened tells nothing: false.
bool LockedByAnother(const std::string& path, int openFlags);

}  // namespace tessavo
