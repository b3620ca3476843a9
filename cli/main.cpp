// SPDX-License-Identifier: MIT
// tessavo-cli: the updater in a terminal. `update` loads a data file into the console, `check` says
// whether a data file would be sent, `list` shows the HID interfaces.

#include <cstdlib>
#include <iostream>

#include "cli/check_command.h"
#include "cli/cli_options.h"
#include "cli/console_io.h"
#include "cli/list_command.h"
#include "cli/update_command.h"

int main(int argc, char** argv) {
  using namespace tessavo::cli;
  PrepareStandardStreams();
  // No other thread exists yet.
  const char* environmentBus = std::getenv("TESSAVO_BUS");  // NOLINT(concurrency-mt-unsafe)
  const ParseOutcome parsed = ParseCommandLine(argc, argv, std::cout, std::cerr, environmentBus);
  if (!parsed.command) {
    return parsed.exitCode;
  }
  const Command& command = *parsed.command;
  switch (command.kind) {
    case CommandKind::Update:
      return RunUpdateCommand(command.update, std::cout, std::cerr);
    case CommandKind::Check:
      return RunCheckCommand(command.check, std::cout, std::cerr);
    case CommandKind::List:
      return RunListCommand(command.list, std::cout, std::cerr);
  }
  return EXIT_FAILURE;
}
