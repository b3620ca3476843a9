// SPDX-License-Identifier: MIT
#pragma once

// Whether another thread of this process has come to wait in a given system call, as the system
// itself sees it (/proc/self/task/TID/syscall: the call's number while the thread is blocked in it).
// A test that needs a wait to have begun before it acts watches for it, instead of sleeping and
// hoping that a loaded machine got that far. Linux only.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/wait_bound.h"

namespace tessavo::test_support {

inline pid_t CurrentThreadId() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// True once `thread` is blocked in system call `number` (SYS_recvfrom, SYS_futex, ...), false when
// `bound` passed first.
inline bool WaitUntilBlockedIn(pid_t thread, long number, std::chrono::milliseconds bound = GENEROUS) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    std::ifstream file(path);
    long current = -1;
    // "running" while it runs: then nothing is read as a number.
    if (file >> current && current == number) {
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace tessavo::test_support
