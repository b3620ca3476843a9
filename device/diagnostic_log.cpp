// SPDX-License-Identifier: MIT
#include "device/diagnostic_log.h"

namespace tessavo {

void DiagnosticLog::Append(std::string_view line) {
  if (m_lines.size() == MAX_KEPT_LINES) {
    // Half at a time, so that dropping costs nothing per line on average.
    m_lines.erase(m_lines.begin(), m_lines.begin() + MAX_KEPT_LINES / 2);
  }
  m_lines.emplace_back(line);
  ShowLastLogLine(m_lines.size() - 1);
}

void DiagnosticLog::ShowLastLogLine(std::size_t index) {
  if (m_listener) {
    m_listener(m_lines[index], index);
  }
}

}  // namespace tessavo
