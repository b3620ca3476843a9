// SPDX-License-Identifier: MIT
#pragma once

// How the console's answers reach its hosts, for the transports that keep a queue of input reports
// per open handle of a host (the virtual bus's connections, the in-process handles). Like the HID
// class drivers, which keep a bounded ring of input reports per handle, a queue holds at most
// MAX_UNDELIVERED_INPUT_REPORTS that its host has not read and drops further ones: the console never
// waits for a handle that nobody reads (a host may well read only one of its handles). And the
// console sends no faster than its hosts read, as a device on USB sends only when the host polls
// it: answers that are due wait in a backlog until some queue has room.
//
// The transport's thread only, under whatever lock guards its queues.

#include <cstddef>
#include <deque>
#include <optional>

#include "sim/simulated_console.h"

namespace tessavo::sim {

inline constexpr std::size_t MAX_UNDELIVERED_INPUT_REPORTS = 64;

// Whether a queue that holds `undelivered` reports its host has not read takes one more.
constexpr bool HasRoom(std::size_t undelivered) {
  return undelivered < MAX_UNDELIVERED_INPUT_REPORTS;
}

// A transport's queues, one per open handle of a host.
class HostQueues {
 public:
  // Some handle is open.
  virtual bool AnyOpen() const = 0;
  // Some open handle's queue has room (HasRoom).
  virtual bool AnyWithRoom() const = 0;
  // `report` into the queue of every open handle; a full queue drops it.
  virtual void SendToEach(const InputReportBytes& report) = 0;

 protected:
  ~HostQueues() = default;
};

class InputReportDelivery {
 public:
  // When Deliver has something new to take from `console`: nothing while the backlog waits for
  // room (which a host's read makes), or while nothing is due.
  std::optional<SimClock::time_point> NextDue(const SimulatedConsole& console) const;
  // Whether Deliver would move some of the backlog now.
  bool CanMove(const HostQueues& queues) const;
  // Takes what `console` has to say at `now` once the backlog is sent, and sends what the queues
  // have room for. True when the console goes away.
  bool Deliver(SimulatedConsole& console, SimClock::time_point now, HostQueues& queues);
  // The console went away: what it had still to say is heard by nobody.
  void Clear() { m_backlog.clear(); }

 private:
  static bool CanSend(const HostQueues& queues);
  void SendBacklog(HostQueues& queues);

  std::deque<InputReportBytes> m_backlog;  // due, and waiting for a queue with room
};

}  // namespace tessavo::sim
