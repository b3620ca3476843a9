// SPDX-License-Identifier: MIT
// tessavo-cli: the updater in a terminal. `update` loads a data file into the console, `check` says
// whether a data file would be sent, `list` shows the HID interfaces, `fleet` tells from the update
// records which console holds which update.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check_command.h"
#include "cli/cli_options.h"
#include "cli/console_io.h"
#include "cli/exit_codes.h"
#include "cli/fleet_command.h"
#include "cli/jig.h"
#include "cli/list_command.h"
#include "cli/reader_language.h"
#include "cli/update_command.h"
#include "os/system_language.h"
#include "transfer/language_choice.h"
#include "transfer/ui_text.h"

namespace {

// The program itself, for the jig's processes: where the system says it is, else as it was started.
std::string SelfPath(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error || self.empty() ? std::string(argv0) : self.string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessavo;
  using namespace tessavo::cli;
  PrepareStandardStreams();
  // No other thread exists yet.
  const char* environmentBus = std::getenv("TESSAVO_BUS");  // NOLINT(concurrency-mt-unsafe)
  SetReaderLanguage(ChooseLanguage(
      LanguageOnCommandLine(std::vector<std::string_view>(argv + 1, argv + argc)), SystemLanguage()));
  const ParseOutcome parsed = ParseCommandLine(argc, argv, std::cout, std::cerr, environmentBus);
  if (!parsed.command) {
    return parsed.exitCode;
  }
  const Command& command = *parsed.command;
  int code = EXIT_FAILURE;
  switch (command.kind) {
    case CommandKind::Update:
      code = command.update.all ? RunJig(command.update, SelfPath(argv[0]), std::cout, std::cerr)
                                : RunUpdateCommand(command.update, std::cout, std::cerr);
      break;
    case CommandKind::Check:
      code = RunCheckCommand(command.check, std::cout, std::cerr);
      break;
    case CommandKind::List:
      code = RunListCommand(command.list, std::cout, std::cerr);
      break;
    case CommandKind::Fleet:
      code = RunFleetCommand(command.fleet, std::cout, std::cerr);
      break;
  }
  // A closed or full standard output never stops an update (the stream just stops taking lines);
  // the loss is told once, at the end, where it can still be seen.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << Said(Fill(
                     UiText("tessavo-cli: standard output was closed or full: what it should have shown is "
                            "lost (the command's own outcome: exit code {})"),
                     {std::to_string(code)}))
              << "\n";
    if (code == ToInt(ExitCode::Completed)) {
      code = ToInt(ExitCode::OutputLost);
    }
  }
  return code;
}
