// SPDX-License-Identifier: MIT
#pragma once

// The command line of both windows, read once for the Qt and the Win32 window: --help, --version,
// --language, which console the window talks to, and every option of the simulated console from the table the
// other programs share. The simulated console in this process with --simulate or TESSAVO_SIMULATE=1
// (for demonstrations and for wine, which has no HID devices of its own), a virtual bus folder with
// --bus DIR or TESSAVO_BUS=DIR, otherwise the system's HID devices. Read before any window exists,
// so that --help and a wrong option need none.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend_choice/backend_request.h"
#include "transfer/language.h"

namespace tessavo {

// Wrong usage ends the program with this code, as it does tessavo-cli.
inline constexpr int EXIT_USAGE = 2;

// The value of an environment variable, nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

struct WindowCommandLine {
  bool simulate = false;             // --simulate, or TESSAVO_SIMULATE=1 without --bus
  std::optional<std::string> bus;    // --bus DIR, or TESSAVO_BUS=DIR without --simulate
  bool measureStartup = false;       // --measure-startup
  std::optional<Language> language;  // --language en|de: wins over the setting and the system
  SimulatedConsoleOptions sim;       // the simulated console, with the windows' own defaults
};

struct WindowCommandLineOutcome {
  std::optional<WindowCommandLine> run;  // nothing: the program ends with exitCode, opening no window
  int exitCode = 0;
  std::string out;  // for stdout: the help, the version
  std::string err;  // for stderr: what was wrong, and where to look for the options
};

// `arguments` are the words after the program's name. The help and the refusals are in the language
// --language names, else in `shownIn` (the setting's or the system's).
WindowCommandLineOutcome ReadWindowCommandLine(const std::vector<std::string>& arguments,
                                               const EnvironmentLookup& environment, Language shownIn);

// The backend the command line asks for.
BackendRequest WindowBackendRequest(const WindowCommandLine& commandLine);

}  // namespace tessavo
