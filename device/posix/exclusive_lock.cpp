// SPDX-License-Identifier: MIT
#include "device/posix/exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "device/posix/backend_error.h"

namespace tessavo {
namespace {

// 0, or the errno of the failed try.
int TryLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

ClaimOutcome TryExclusiveLock(int fd) {
  const int error = TryLock(fd);
  RecordBackendError(error);
  if (error == 0) {
    return ClaimOutcome::Claimed;
  }
  return error == EWOULDBLOCK ? ClaimOutcome::InUse : ClaimOutcome::Failed;
}

bool LockedByAnother(const std::string& path, int openFlags) {
  const int fd = ::open(path.c_str(), openFlags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  const bool locked = TryLock(fd) == EWOULDBLOCK;
  ::close(fd);  // also lets go of the lock if it was taken
  return locked;
}

}  // namespace tessavo
