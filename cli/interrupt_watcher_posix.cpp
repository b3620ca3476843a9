// SPDX-License-Identifier: MIT
#include "cli/interrupt_watcher.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace tessavo::cli {

struct InterruptWatcher::Platform {
  sigset_t watched{};
  sigset_t previousMask{};
  std::atomic<bool> stopping{false};
  std::thread thread;
};

InterruptWatcher::InterruptWatcher() : m_platform(std::make_unique<Platform>()) {
  Platform& platform = *m_platform;
  sigemptyset(&platform.watched);
  sigaddset(&platform.watched, SIGINT);
  sigaddset(&platform.watched, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &platform.watched, &platform.previousMask);
  platform.thread = std::thread([this, &platform] {
    for (;;) {
      int signal = 0;
      if (sigwait(&platform.watched, &signal) != 0) {
        continue;
      }
      if (platform.stopping) {
        return;
      }
      Deliver();
    }
  });
}

InterruptWatcher::~InterruptWatcher() {
  Platform& platform = *m_platform;
  // The stop sequence: set the flag, wake the thread with a signal only it waits for (it is blocked
  // everywhere else, so nothing is terminated), join it.
  platform.stopping = true;
  // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
  pthread_kill(platform.thread.native_handle(), SIGTERM);
  platform.thread.join();
  pthread_sigmask(SIG_SETMASK, &platform.previousMask, nullptr);
}

}  // namespace tessavo::cli
