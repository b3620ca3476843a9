// SPDX-License-Identifier: MIT
#pragma once

// The window's command line: --help, --version, which bus it talks to, and every option of the
// simulated console that tessavo-cli has, from the one table they share. Read before the window
// exists, so that --help and a wrong option need no display.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "backends/backend_request.h"

namespace tessavo {

// Wrong usage ends the program with this code, as it does tessavo-cli.
inline constexpr int EXIT_USAGE = 2;

struct WindowCommandLine {
  bool simulate = false;           // --simulate, or TESSAVO_SIMULATE=1
  std::optional<std::string> bus;  // --bus DIR, or TESSAVO_BUS=DIR
  SimulatedConsoleOptions sim;     // the simulated console, with the window's own defaults
};

struct CommandLineOutcome {
  std::optional<WindowCommandLine> run;  // nothing: the program ends with exitCode
  int exitCode = 0;
  QString out;  // for stdout (the help, the version)
  QString err;  // for stderr (what was wrong)
};

// `arguments` as QCoreApplication::arguments() has them, the program first.
CommandLineOutcome ParseWindowCommandLine(const QStringList& arguments);

}  // namespace tessavo
