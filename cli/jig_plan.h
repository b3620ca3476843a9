// SPDX-License-Identifier: MIT
#pragma once

// The jig's decisions, apart from its processes: which console gets a process of its own, when the
// jig is done, and what each process is told. A console is known by its path, which the system makes
// unique among the devices present: two consoles with one serial number, or a serial number that
// could be read as something else, are still two consoles, each told to its own process exactly.

#include <map>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "device/interface_list.h"

namespace tessavo::cli {

struct JigConsole {
  std::string path;         // where it was found: what it is known by from scan to scan, and what its
                            // process is told
  std::string label;        // what prefixes its lines: its port, else its path
  bool mayNotOpen = false;  // this user may not open it: no process is started for it
};

// The consoles in update mode among the interfaces listed.
std::vector<JigConsole> JigConsoles(const std::vector<InterfaceInfo>& interfaces);

class JigPlan {
 public:
  explicit JigPlan(bool keepGoing) : m_keepGoing(keepGoing) {}

  // The consoles present now; gives those to start a process for. A console that is there at the
  // first scan was switched on before the jig started: like a single updater, the jig takes it only
  // after it has gone and come back. Without --keep-going a console is served once; with it, again
  // each time it comes back after it went away. One this user may not open is taken once it can be.
  std::vector<JigConsole> Scan(const std::vector<JigConsole>& present);
  // The process of the console at `path` ended.
  void Ended(const std::string& path);
  // No new processes from now on (the file was refused for every console, or an interrupt).
  void StopServing() { m_serving = false; }
  bool Serving() const { return m_serving; }

  bool Running() const;  // some process is running
  bool AnyServed() const { return m_served > 0; }
  // Without --keep-going the jig is done once it served consoles and all of them ended; with it,
  // only when it stopped serving and nothing runs (or when the caller's wait runs out).
  bool Done() const;
  struct Untaken {
    std::string label;
    std::string why;
  };
  // The consoles switched on since the jig started that it did not take: one this user may not open
  // (while it is there), one that came after the jig stopped serving. None of them was updated.
  std::vector<Untaken> NotTaken() const;

 private:
  enum class State { SwitchedOnBefore, MayNotOpen, NotServed, Running, Ended };

  bool m_keepGoing;
  bool m_firstScan = true;
  bool m_serving = true;
  unsigned m_served = 0;
  std::map<std::string, State> m_states;        // by path; consoles not in it are taken when they appear
  std::map<std::string, std::string> m_labels;  // by path, of those in m_states
};

// The command line of the process for the console at `path` (without the program itself).
std::vector<std::string> JigChildArguments(const UpdateOptions& options, const std::string& path);

}  // namespace tessavo::cli
