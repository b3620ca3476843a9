// SPDX-License-Identifier: MIT
#pragma once

// How many console texts a window lets wait for its event loop. A console that floods texts must not
// grow a window's queue without end, yet a final status (ACK, REPEAT, ERROR, status 0, anything that is
// not a text) is never dropped: the controller's answer depends on it. Texts beyond the bound are
// dropped and counted, and the count is handed out once with the next report taken, for the window to
// say in its diagnostic log. Any thread; the reader admits, the window's thread takes.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "transfer/device_report.h"

namespace tessavo {

class QueuedTextBound {
 public:
  static constexpr std::size_t DEFAULT_MAX_TEXTS = 10000;

  explicit QueuedTextBound(std::size_t maxTexts = DEFAULT_MAX_TEXTS) : m_maxTexts(maxTexts) {}

  // Before queueing `report`: false for a text while the bound is reached (it is counted as dropped).
  bool Admit(const DeviceReport& report);
  // `report` was admitted but could not be queued after all (it is not counted as dropped).
  void Withdraw(const DeviceReport& report);
  // When the window takes `report` from its queue: the texts dropped since the last call.
  std::uint64_t Take(const DeviceReport& report);
  // Everything queued was discarded unhandled (the window went); dropped texts are forgotten too.
  void Clear();

 private:
  std::mutex m_mutex;
  const std::size_t m_maxTexts;
  std::size_t m_queuedTexts = 0;     // guarded by m_mutex
  std::uint64_t m_droppedTexts = 0;  // guarded by m_mutex
};

// The diagnostic log's line for `count` dropped texts.
std::string DroppedTextsLine(std::uint64_t count);

}  // namespace tessavo
