// SPDX-License-Identifier: MIT
#include "cli/interrupt_watcher.h"
#include "cli/reader_language.h"
#include "transfer/ui_text.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tessavo::cli {

void InterruptWatcher::SetTarget(std::function<void()> onInterrupt) {
  std::lock_guard lock(m_mutex);
  m_target = std::move(onInterrupt);
  if (m_pending && m_target) {
    m_pending = false;
    m_target();
  }
}

void InterruptWatcher::ClearTarget() {
  std::lock_guard lock(m_mutex);
  m_target = nullptr;
}

void InterruptWatcher::Deliver(bool fromParent) {
  if (fromParent && m_parentSignals == ParentSignals::PassOn && m_count.load() > 0) {
    return;  // the jig passing on the interrupt this process has already had
  }
  if (m_count.fetch_add(1) > 0) {
    // The first interrupt is still being dealt with (closing the device may be stuck): the user
    // means it.
    const std::string again = "\n" + Said(UiText("Interrupted again: quitting at once.")) + "\n";
    (void)std::fputs(again.c_str(), stderr);
    std::_Exit(130);
  }
  std::lock_guard lock(m_mutex);
  if (m_target) {
    m_target();
    return;
  }
  m_pending = true;
}

}  // namespace tessavo::cli
