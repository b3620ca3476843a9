// SPDX-License-Identifier: MIT
#include "device/queued_text_bound.h"

#include <utility>

namespace tessavo {

// Counts waiting texts under one mutex: Admit raises the count, Withdraw and Take lower it, and
// reports without text leave it alone.
bool QueuedTextBound::Admit(const DeviceReport& report) {
  if (!report.text.has_value()) {
    return true;
  }
  const std::lock_guard lock(m_mutex);
  if (m_queuedTexts >= m_maxTexts) {
    ++m_droppedTexts;
    return false;
  }
  ++m_queuedTexts;
  return true;
}

void QueuedTextBound::Withdraw(const DeviceReport& report) {
  if (!report.text.has_value()) {
    return;
  }
  const std::lock_guard lock(m_mutex);
  // Clear may have zeroed the count since this report was admitted; an unsigned count lowered past
  // zero would wrap and make Admit refuse texts.
  if (m_queuedTexts > 0) {
    --m_queuedTexts;
  }
}

std::uint64_t QueuedTextBound::Take(const DeviceReport& report) {
  const std::lock_guard lock(m_mutex);
  if (report.text.has_value() && m_queuedTexts > 0) {
    --m_queuedTexts;
  }
  // Runs for reports without text too; zeroing under the lock keeps a drop from being told twice.
  return std::exchange(m_droppedTexts, 0);
}

void QueuedTextBound::Clear() {
  const std::lock_guard lock(m_mutex);
  m_queuedTexts = 0;
  m_droppedTexts = 0;
}

std::string DroppedTextsLine(std::uint64_t count) {
  return std::to_string(count) +
         " messages from the console dropped: they came faster than they could be shown";
}

}  // namespace tessavo
