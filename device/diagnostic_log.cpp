#include "device/diagnostic_log.h"

namespace tessavo {

void DiagnosticLog::Append(std::string_view line) {
  m_lines.emplace_back(line);
  ShowLastLogLine(m_lines.size() - 1);
}

void DiagnosticLog::ShowLastLogLine(std::size_t index) {
  if (m_listener) {
    m_listener(m_lines[index], index);
  }
}

}  // namespace tessavo
