// SPDX-License-Identifier: MIT
#pragma once

// The jig's decisions, apart from its processes: which console gets a process of its own, when the
// jig is done, and what each process is told. A console is known by its port (else its serial
// number, else its path), so that it is the same console again after a power cycle.

#include <map>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/device_choice.h"
#include "device/interface_list.h"

namespace tessavo::cli {

struct JigConsole {
  std::string key;      // what it is known by from scan to scan
  std::string label;    // what prefixes its lines: the port, "serial S" or the path
  DeviceChoice choice;  // how its process is told to take exactly this console
  std::string path;     // where it was found
};

// The consoles in update mode among the interfaces listed.
std::vector<JigConsole> JigConsoles(const std::vector<InterfaceInfo>& interfaces);

class JigPlan {
 public:
  explicit JigPlan(bool keepGoing) : m_keepGoing(keepGoing) {}

  // The consoles present now; gives those to start a process for. A console that is there at the
  // first scan was switched on before the jig started: like a single updater, the jig takes it only
  // after it has gone and come back. Without --keep-going a console is served once; with it, again
  // each time it comes back after it went away.
  std::vector<JigConsole> Scan(const std::vector<JigConsole>& present);
  // The process of console `key` ended.
  void Ended(const std::string& key);
  // No new processes from now on (the file was refused: every console would be refused it).
  void StopServing() { m_serving = false; }

  bool Running() const;  // some process is running
  bool AnyServed() const { return m_served > 0; }
  // Without --keep-going the jig is done once it served consoles and all of them ended; with it,
  // only when it stopped serving and nothing runs (or when the caller's wait runs out).
  bool Done() const;

 private:
  enum class State { SwitchedOnBefore, Running, Ended };

  bool m_keepGoing;
  bool m_firstScan = true;
  bool m_serving = true;
  unsigned m_served = 0;
  std::map<std::string, State> m_states;  // consoles not in it are taken when they appear
};

// The command line of the process for one console (without the program itself).
std::vector<std::string> JigChildArguments(const UpdateOptions& options, const DeviceChoice& choice);

}  // namespace tessavo::cli
