// SPDX-License-Identifier: MIT
#include "os/posix/exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tessavo {

int TryExclusiveLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

bool LockedByAnother(const std::string& path, int openFlags) {
  const int fd = ::open(path.c_str(), openFlags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  const bool locked = TryExclusiveLock(fd) == EWOULDBLOCK;
  ::close(fd);  // also lets go of the lock if it was taken
  return locked;
}

}  // namespace tessavo
