// SPDX-License-Identifier: MIT
#include "sim/input_report_delivery.h"

#include <iterator>
#include <utility>

namespace tessavo::sim {

std::optional<SimClock::time_point> InputReportDelivery::NextDue(const SimulatedConsole& console) const {
  // A console that is going away does not wait for its last reports to be read.
  if (!m_backlog.empty() && !console.Leaving()) {
    return std::nullopt;
  }
  return console.NextDue();
}

bool InputReportDelivery::CanMove(const HostQueues& queues) const {
  return !m_backlog.empty() && CanSend(queues);
}

bool InputReportDelivery::Deliver(SimulatedConsole& console, SimClock::time_point now, HostQueues& queues) {
  bool goAway = false;
  SendBacklog(queues);
  while (!goAway && (m_backlog.empty() || console.Leaving())) {
    SimulatedConsole::Due due = console.TakeDue(now);
    if (due.reports.empty() && !due.goAway) {
      break;
    }
    std::move(due.reports.begin(), due.reports.end(), std::back_inserter(m_backlog));
    goAway = due.goAway;
    SendBacklog(queues);
  }
  return goAway;
}

// With no handle open, nobody hears the report.
bool InputReportDelivery::CanSend(const HostQueues& queues) {
  return queues.AnyWithRoom() || !queues.AnyOpen();
}

// Each report goes to every handle at once, as the HID class drivers give every handle its copy;
// it leaves the backlog as soon as one handle has room for it, so the host that reads fastest sets
// the pace and a full handle (nobody reads it) drops the report instead of holding anyone up.
void InputReportDelivery::SendBacklog(HostQueues& queues) {
  while (!m_backlog.empty() && CanSend(queues)) {
    queues.SendToEach(m_backlog.front());
    m_backlog.pop_front();
  }
}

}  // namespace tessavo::sim
