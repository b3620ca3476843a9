// SPDX-License-Identifier: MIT
#include "cli/jig_plan.h"
#include "transfer/ui_text.h"

#include <algorithm>
#include <set>

namespace tessavo::cli {
namespace {

// A console whose process ends when it vanished before it could be taken (say, between the scan
// and the start of the process) does not wait for ever.
constexpr long long CHILD_WAIT_SECONDS = 30;

// Whole milliseconds as seconds with a decimal point, whatever the locale says.
std::string SecondsText(std::chrono::milliseconds time) {
  const long long count = std::max<long long>(time.count(), 1);
  std::string fraction = std::to_string(count % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(count / 1000) + "." + fraction;
}

}  // namespace

std::vector<JigConsole> JigConsoles(const std::vector<InterfaceInfo>& interfaces) {
  std::vector<JigConsole> consoles;
  for (const InterfaceInfo& info : interfaces) {
    // One this user may not open whose ids the system does not list may well be a console: as a
    // single updater does, the jig names it rather than pass over it in silence.
    const bool mayBeConsole = info.permissionDenied && !info.attributes;
    if (!info.isConsole && !mayBeConsole) {
      continue;
    }
    const std::string& port = info.identity.port;
    consoles.push_back({info.path, port.empty() ? info.path : port, info.permissionDenied});
  }
  return consoles;
}

std::vector<JigConsole> JigPlan::Scan(const std::vector<JigConsole>& present) {
  std::set<std::string> paths;
  for (const JigConsole& console : present) {
    paths.insert(console.path);
  }
  // A console that went away may be taken again when it comes back: one switched on before the jig
  // always, one already served only with --keep-going.
  std::erase_if(m_states, [&](const auto& entry) {
    return !paths.contains(entry.first) &&
           (entry.second == State::SwitchedOnBefore || entry.second == State::MayNotOpen ||
            (entry.second == State::Ended && m_keepGoing));
  });
  std::erase_if(m_labels, [&](const auto& entry) { return !m_states.contains(entry.first); });
  std::vector<JigConsole> start;
  for (const JigConsole& console : present) {
    const auto known = m_states.find(console.path);
    if (known != m_states.end() && known->second != State::MayNotOpen) {
      continue;
    }
    m_labels[console.path] = console.label;
    if (m_firstScan) {
      m_states[console.path] = State::SwitchedOnBefore;
    } else if (console.mayNotOpen) {
      m_states[console.path] = State::MayNotOpen;
    } else if (!m_serving) {
      m_states[console.path] = State::NotServed;
    } else if (m_keepGoing || !Done()) {
      m_states[console.path] = State::Running;
      ++m_served;
      start.push_back(console);
    }
  }
  m_firstScan = false;
  return start;
}

void JigPlan::Ended(const std::string& path) {
  if (const auto entry = m_states.find(path); entry != m_states.end()) {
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

std::vector<JigPlan::Untaken> JigPlan::NotTaken() const {
  std::vector<Untaken> untaken;
  for (const auto& [path, state] : m_states) {
    if (state == State::MayNotOpen) {
      untaken.push_back({m_labels.at(path), std::string(UiText("this user may not open it"))});
    } else if (state == State::NotServed) {
      untaken.push_back(
          {m_labels.at(path), std::string(UiText("it came after the jig stopped taking consoles"))});
    }
  }
  return untaken;
}

std::vector<std::string> JigChildArguments(const UpdateOptions& options, const std::string& path) {
  std::vector<std::string> arguments = {"update", "--jig-console", path, "--json"};
  if (options.backend.busDirectory) {
    arguments.insert(arguments.end(), {"--bus", *options.backend.busDirectory});
  }
  arguments.insert(arguments.end(), {"--answer-timeout", std::to_string(options.answerTimeout.count())});
  arguments.insert(arguments.end(), {"--report-timeout", std::to_string(options.reportTimeout.count())});
  // The technician's bound on a console's wait, where it is shorter than the jig's own.
  std::chrono::milliseconds wait = std::chrono::seconds(CHILD_WAIT_SECONDS);
  if (options.waitTimeout) {
    wait = std::min(wait, *options.waitTimeout);
  }
  arguments.insert(arguments.end(), {"--wait-timeout", SecondsText(wait)});
  if (options.recordFile) {
    arguments.insert(arguments.end(), {"--record", *options.recordFile});
  }
  if (options.verbose) {
    arguments.emplace_back("--verbose");
  }
  // The file last, after "--": a name that begins with '-' is still the file.
  arguments.insert(arguments.end(), {"--", options.file});
  return arguments;
}

}  // namespace tessavo::cli
