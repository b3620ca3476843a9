// SPDX-License-Identifier: MIT
#include "os/posix/wake_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#if defined(__linux__)
#include <sys/eventfd.h>
#endif

namespace tessavo {

// Wakes a poll through an eventfd on Linux and a non-blocking pipe elsewhere. Signal makes the
// read end readable, and Consume drains it. If creation fails the descriptors stay negative and
// Valid is false.
WakeFd::WakeFd() {
#if defined(__linux__)
  m_readFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_writeFd = m_readFd;
#else
  int fds[2];
  if (pipe(fds) != 0) {
    return;
  }
  for (const int fd : fds) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  m_readFd = fds[0];
  m_writeFd = fds[1];
#endif
}

WakeFd::~WakeFd() {
  // With eventfd both members hold one descriptor, which must be closed once.
  if (m_writeFd >= 0 && m_writeFd != m_readFd) {
    close(m_writeFd);
  }
  if (m_readFd >= 0) {
    close(m_readFd);
  }
}

void WakeFd::Signal() {
  // An eventfd takes exactly 8 bytes per write, added to its counter.
  const std::uint64_t one = 1;
  // A full pipe or counter already holds a signal, which is all a waiter needs.
  [[maybe_unused]] const ssize_t written = write(m_writeFd, &one, sizeof one);
}

bool WakeFd::Consume() {
  std::uint64_t drained[8];
  bool signalled = false;
  // Ends when the non-blocking read finds nothing; on a blocking descriptor it would hang here.
  while (read(m_readFd, drained, sizeof drained) > 0) {
    signalled = true;
  }
  return signalled;
}

}  // namespace tessavo
