// SPDX-License-Identifier: MIT
#pragma once

// The exit codes of tessavo-cli, as --help and the README list them.

#include <string_view>

#include "transfer/ui_text.h"

#include "transfer/window_port.h"

namespace tessavo::cli {

enum class ExitCode : int {
  Completed = 0,
  TransferFailed = 1,  // console ERROR, console gone, no answer in time, a write failed
  Usage = 2,
  NoConsole = 3,      // no console connected and identified within --wait-timeout
  FileRefused = 4,    // the data file cannot be opened, or the check refused it
  OutputLost = 5,     // all went well, but standard output or a record line was lost
  NoAccess = 6,       // a console, or where consoles are listed, may not be opened by this user
  Interrupted = 130,  // Ctrl-C or SIGTERM (the shell's 128 + SIGINT)
};

constexpr int ToInt(ExitCode code) {
  return static_cast<int>(code);
}

ExitCode ExitCodeFor(TransferOutcome outcome);

// A name for scripts ("completed", "console_error", ...), used in the JSON events.
std::string_view OutcomeName(TransferOutcome outcome);

// The exit code table, as it appears in --help.
inline constexpr std::string_view EXIT_CODE_HELP = UiText(
    "Exit codes:\n"
    "  0    the transfer completed\n"
    "  1    the transfer failed: the console sent ERROR, went away, did not answer within\n"
    "       --answer-timeout or --report-timeout, or a report could not be written\n"
    "  2    wrong usage\n"
    "  3    no console connected and identified itself within --wait-timeout\n"
    "  4    the data file was refused: it cannot be opened, or the check refused it\n"
    "  5    all went well, but standard output was closed or full and what was printed is lost,\n"
    "       or a line of the --record file could not be written (none of it is left there)\n"
    "  6    this user may not open a console or read where consoles are listed; the fix is\n"
    "       printed (list, and update when no console came within --wait-timeout)\n"
    "  130  interrupted (Ctrl-C, SIGTERM); a transfer cut short must be done again\n"
    "With --keep-going the exit code is that of the last console.");

// The fleet command's own: it sends nothing, it answers whether every console is up to date.
inline constexpr std::string_view FLEET_EXIT_CODE_HELP = UiText(
    "Exit codes:\n"
    "  0  every console listed is current\n"
    "  1  a console is interrupted (it needs the update again) or outdated\n"
    "  2  wrong usage, or a record that cannot be read");

}  // namespace tessavo::cli
