// SPDX-License-Identifier: MIT
#include "device/posix/lock_claim.h"

#include <cerrno>

#include "device/posix/backend_error.h"
#include "os/posix/exclusive_lock.h"

namespace tessavo {

// Maps the lock attempt's error code to a claim outcome, leaving the code for LastBackendError.
ClaimOutcome ClaimByLock(int fd) {
  const int error = TryExclusiveLock(fd);
  // Also runs on success, where 0 replaces this thread's earlier error.
  RecordBackendError(error);
  if (error == 0) {
    return ClaimOutcome::Claimed;
  }
  return error == EWOULDBLOCK ? ClaimOutcome::InUse : ClaimOutcome::Failed;
}

}  // namespace tessavo
