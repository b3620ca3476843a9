// SPDX-License-Identifier: MIT
#include "cli/interrupt_watcher.h"

#include <windows.h>

namespace tessavo::cli {
namespace {

// The console control handler runs on a thread the system starts for it; it has no argument, so the
// watcher it reports to is process-wide (there is one).
std::atomic<InterruptWatcher*> g_watcher{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (InterruptWatcher* watcher = g_watcher.load()) {
        // The system names no sender, and the jig passes nothing on here: its processes share
        // its console and have each interrupt from there.
        watcher->Deliver(false);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

struct InterruptWatcher::Platform {};

InterruptWatcher::InterruptWatcher(ParentSignals parentSignals)
    : m_parentSignals(parentSignals), m_platform(std::make_unique<Platform>()) {
  g_watcher = this;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatcher::~InterruptWatcher() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  g_watcher = nullptr;
}

}  // namespace tessavo::cli
