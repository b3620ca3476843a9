// SPDX-License-Identifier: MIT
#include "cli/interrupt_watcher.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace tessavo::cli {

struct InterruptWatcher::Platform {
  sigset_t watched{};
  sigset_t previousMask{};
  std::atomic<bool> stopping{false};
  std::thread thread;
};

InterruptWatcher::InterruptWatcher(ParentSignals parentSignals)
    : m_parentSignals(parentSignals), m_platform(std::make_unique<Platform>()) {
  Platform& platform = *m_platform;
  sigemptyset(&platform.watched);
  sigaddset(&platform.watched, SIGINT);
  sigaddset(&platform.watched, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &platform.watched, &platform.previousMask);
  platform.thread = std::thread([this, &platform] {
    for (;;) {
      siginfo_t info{};
      if (sigwaitinfo(&platform.watched, &info) < 0) {
        continue;
      }
      if (platform.stopping) {
        return;
      }
      Deliver(info.si_code == SI_USER && info.si_pid == getppid());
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
