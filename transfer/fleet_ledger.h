// SPDX-License-Identifier: MIT
#pragma once

// Which console holds which update, from the lines of the update records in time order: one history
// per console, kept small (its last attempt, its last completed update, how many attempts), so that
// a ledger of many years costs memory by consoles, not by lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "transfer/record_merge.h"
#include "transfer/update_record_reading.h"

namespace tessavo {

// In the order a list to act on shows them.
enum class FleetState : std::uint8_t {
  Interrupted,  // its last attempt did not complete: it needs the update again
  Outdated,     // its last attempt completed, with another file than the target
  Current,      // its last attempt completed (with the target, when there is one)
};

// "interrupted", "outdated", "current".
std::string_view FleetStateName(FleetState state);

struct ConsoleHistory {
  // Which console: its serial number; without one, the port and the machine it was seen on.
  std::string serial;
  std::string port;
  std::string machine;
  std::string model;  // the last model it named
  LineOrder modelOrder;
  RecordedLine lastAttempt;
  LineOrder lastAttemptOrder;
  // The last completed update when that is not the last attempt itself: each line is kept once.
  std::optional<RecordedLine> earlierCompleted;
  LineOrder earlierCompletedOrder;
  std::uint64_t attempts = 0;

  // The last completed update (the last attempt itself, when it completed); nothing when none did.
  const RecordedLine* LastCompleted() const;
};

// `targetSha256`: the digest every console should hold, nothing when no target was given. A console
// whose completed update has no digest on its line (it was not known) is not taken to hold the target.
FleetState StateOf(const ConsoleHistory& history, std::optional<std::string_view> targetSha256);

struct FleetRow {
  const ConsoleHistory* history = nullptr;
  FleetState state = FleetState::Current;
};

class FleetLedger {
 public:
  // Lines may come in any order: the last of a console is the one last in the merge's order.
  void Add(const LineOrder& order, RecordedLine line);

  std::size_t ConsoleCount() const { return m_consoles.size(); }

  // One row per console, those to act on first (interrupted, outdated, then current), within a state
  // by serial number, then port and machine. The rows point into the ledger.
  std::vector<FleetRow> Rows(std::optional<std::string_view> targetSha256) const;

 private:
  std::unordered_map<std::string, ConsoleHistory> m_consoles;
};

}  // namespace tessavo
