// SPDX-License-Identifier: MIT
#include "cli/jig_plan.h"

#include <algorithm>
#include <set>

namespace tessavo::cli {
namespace {

// A console whose process ends when it vanished before it could be taken (say, between the scan
// and the start of the process) does not wait for ever.
constexpr long long CHILD_WAIT_SECONDS = 30;

}  // namespace

// Picks the most lasting name each console offers: port, then serial number, then path. The prefix
// in the key keeps the kinds apart, so port 3 ("port=3") and serial number 3 ("serial=3") remain
// two consoles.
std::vector<JigConsole> JigConsoles(const std::vector<InterfaceInfo>& interfaces) {
  std::vector<JigConsole> consoles;
  for (const InterfaceInfo& info : interfaces) {
    if (!info.isConsole || info.permissionDenied) {
      continue;
    }
    const HidIdentity& identity = info.identity;
    if (!identity.port.empty()) {
      consoles.push_back(
          {"port=" + identity.port, identity.port, {DeviceChoice::By::Port, identity.port}, info.path});
    } else if (!identity.serialNumber.empty()) {
      consoles.push_back({"serial=" + identity.serialNumber,
                          "serial " + identity.serialNumber,
                          {DeviceChoice::By::Serial, identity.serialNumber},
                          info.path});
    } else {
      consoles.push_back({"path=" + info.path, info.path, {DeviceChoice::By::Path, info.path}, info.path});
    }
  }
  return consoles;
}

std::vector<JigConsole> JigPlan::Scan(const std::vector<JigConsole>& present) {
  std::set<std::string> keys;
  for (const JigConsole& console : present) {
    keys.insert(console.key);
  }
  // A console that went away may be taken again when it comes back: one switched on before the jig
  // always, one already served only with --keep-going.
  std::erase_if(m_states, [&](const auto& entry) {
    // A Running entry stays even while its console is absent, so one that drops off the bus in
    // mid-update does not get a second process.
    return !keys.contains(entry.first) &&
           (entry.second == State::SwitchedOnBefore || (entry.second == State::Ended && m_keepGoing));
  });
  std::vector<JigConsole> start;
  for (const JigConsole& console : present) {
    // Covers a key listed twice in one scan too: the first occurrence made the entry, so the
    // second is skipped.
    if (m_states.contains(console.key)) {
      continue;
    }
    if (m_firstScan) {
      m_states[console.key] = State::SwitchedOnBefore;
    } else if (m_serving && (m_keepGoing || !Done())) {
      // Recorded as Running at once, which keeps Done() false for the rest of this loop: two
      // consoles that appear in the same scan are both started.
      m_states[console.key] = State::Running;
      ++m_served;
      start.push_back(console);
    }
  }
  m_firstScan = false;
  return start;
}

// The entry is kept, not erased; otherwise the next Scan would start the same console again while
// it is still plugged in.
void JigPlan::Ended(const std::string& key) {
  if (const auto entry = m_states.find(key); entry != m_states.end()) {
    entry->second = State::Ended;
  }
}

bool JigPlan::Running() const {
  return std::ranges::any_of(m_states, [](const auto& entry) { return entry.second == State::Running; });
}

// Without --keep-going, two consoles served and one still running gives false; when that one ends
// it gives true, and Scan then starts no more.
bool JigPlan::Done() const {
  if (Running()) {
    return false;
  }
  return !m_serving || (!m_keepGoing && m_served > 0);
}

// --json is passed whatever the jig's own output mode is, because the jig reads its children's
// results as events. --take-present is needed since the console is already there when its process
// starts.
std::vector<std::string> JigChildArguments(const UpdateOptions& options, const DeviceChoice& choice) {
  std::vector<std::string> arguments = {"update",         options.file, "--device", DeviceChoiceText(choice),
                                        "--take-present", "--json"};
  if (options.backend.busDirectory) {
    arguments.insert(arguments.end(), {"--bus", *options.backend.busDirectory});
  }
  arguments.insert(arguments.end(), {"--answer-timeout", std::to_string(options.answerTimeout.count())});
  arguments.insert(arguments.end(), {"--report-timeout", std::to_string(options.reportTimeout.count())});
  arguments.insert(arguments.end(), {"--wait-timeout", std::to_string(CHILD_WAIT_SECONDS)});
  if (options.recordFile) {
    arguments.insert(arguments.end(), {"--record", *options.recordFile});
  }
  return arguments;
}

}  // namespace tessavo::cli
