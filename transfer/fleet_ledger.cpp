// SPDX-License-Identifier: MIT
#include "transfer/fleet_ledger.h"

#include <algorithm>
#include <tuple>

namespace tessavo {
namespace {

constexpr std::string_view COMPLETED = "completed";

// A serial number names the console wherever it was seen; a port only on the machine it belongs to.
std::string ConsoleKey(const RecordedLine& line) {
  if (!line.serial.empty()) {
    return "s" + line.serial;
  }
  std::string key = "p" + line.port;
  key += '\0';
  key += line.machine;
  return key;
}

bool SameDigest(std::string_view left, std::string_view right) {
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(a) == lower(b);
         });
}

}  // namespace

std::string_view FleetStateName(FleetState state) {
  switch (state) {
    case FleetState::Interrupted:
      return "interrupted";
    case FleetState::Outdated:
      return "outdated";
    case FleetState::Current:
      return "current";
  }
  return "interrupted";
}

FleetState StateOf(const ConsoleHistory& history, std::optional<std::string_view> targetSha256) {
  // Any other word, a newer updater's among them, is not a completion.
  if (history.lastAttempt.outcome != COMPLETED) {
    return FleetState::Interrupted;
  }
  if (targetSha256 && !SameDigest(history.lastAttempt.fileSha256, *targetSha256)) {
    return FleetState::Outdated;
  }
  return FleetState::Current;
}

const RecordedLine* ConsoleHistory::LastCompleted() const {
  if (lastAttempt.outcome == COMPLETED) {
    return &lastAttempt;
  }
  return earlierCompleted ? &*earlierCompleted : nullptr;
}

void FleetLedger::Add(const LineOrder& order, RecordedLine line) {
  const auto [entry, isNew] = m_consoles.try_emplace(ConsoleKey(line));
  ConsoleHistory& history = entry->second;
  if (isNew) {
    history.serial = line.serial;
    if (line.serial.empty()) {
      history.port = line.port;
      history.machine = line.machine;
    }
  }
  ++history.attempts;
  if (!line.model.empty() && (history.model.empty() || order >= history.modelOrder)) {
    if (history.model != line.model) {
      history.model = line.model;
    }
    history.modelOrder = order;
  }
  if (isNew || order >= history.lastAttemptOrder) {
    if (!isNew && history.lastAttempt.outcome == COMPLETED) {
      history.earlierCompleted = std::move(history.lastAttempt);
      history.earlierCompletedOrder = history.lastAttemptOrder;
    }
    history.lastAttempt = std::move(line);
    history.lastAttemptOrder = order;
    return;
  }
  // A line that came late: it can only be the last completed update, after an attempt that failed.
  if (line.outcome == COMPLETED && history.lastAttempt.outcome != COMPLETED &&
      (!history.earlierCompleted || order >= history.earlierCompletedOrder)) {
    history.earlierCompleted = std::move(line);
    history.earlierCompletedOrder = order;
  }
}

std::vector<FleetRow> FleetLedger::Rows(std::optional<std::string_view> targetSha256) const {
  std::vector<FleetRow> rows;
  rows.reserve(m_consoles.size());
  for (const auto& [key, history] : m_consoles) {
    rows.push_back(FleetRow{&history, StateOf(history, targetSha256)});
  }
  std::sort(rows.begin(), rows.end(), [](const FleetRow& left, const FleetRow& right) {
    // Consoles with a serial number before those known by their port only.
    return std::make_tuple(left.state, left.history->serial.empty(), std::cref(left.history->serial),
                           std::cref(left.history->port), std::cref(left.history->machine)) <
           std::make_tuple(right.state, right.history->serial.empty(), std::cref(right.history->serial),
                           std::cref(right.history->port), std::cref(right.history->machine));
  });
  return rows;
}

}  // namespace tessavo
