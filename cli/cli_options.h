// SPDX-License-Identifier: MIT
#pragma once

// The command line of tessavo-cli: its commands, their options and what they mean, parsed into
// plain values (CLI11 stays inside cli_options.cpp).

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "backend_choice/backend_request.h"
#include "cli/device_choice.h"

namespace tessavo::cli {

// Where the consoles are looked for: the platform's HID devices unless told otherwise.
struct BackendFlags {
  std::optional<std::string> busDirectory;  // --bus DIR, or TESSAVO_BUS
  bool simulate = false;                    // --simulate: a simulated console in this process
  SimulatedConsoleOptions sim;              // --sim-* (only with --simulate)
};

struct UpdateOptions {
  std::string file;
  BackendFlags backend;
  std::chrono::milliseconds answerTimeout{60000};        // of silence
  std::chrono::milliseconds reportTimeout{600000};       // for the whole answer to one report
  std::optional<DeviceChoice> device;                    // --device: a path, serial=… or port=…
  std::optional<std::chrono::milliseconds> waitTimeout;  // nothing: wait for ever
  std::optional<std::string> recordFile;                 // --record FILE: one JSON line per console
  bool all = false;                                      // --all: every console at once (the jig)
  // The jig starts each of its processes with this (not for people): this process updates the
  // console at exactly this path, already there (switched on after the jig started), as one of many:
  // a refusal for its report length is its own, and the jig passing an interrupt on is not a second.
  std::optional<std::string> jigConsole;
  // The console is already there: take it at once (not for people; the tests use it, and a jig
  // process does it anyway).
  bool takePresent = false;
  bool keepGoing = false;
  bool json = false;
  bool verbose = false;
  bool quiet = false;
};

struct CheckOptions {
  std::string file;
  std::size_t reportLength = 2244;
  bool json = false;
};

struct ListOptions {
  BackendFlags backend;
  bool json = false;
  bool identify = false;  // wake each console and show its model
};

enum class CommandKind : std::uint8_t { Update, Check, List };

struct Command {
  CommandKind kind = CommandKind::Update;
  UpdateOptions update;
  CheckOptions check;
  ListOptions list;
};

struct ParseOutcome {
  std::optional<Command> command;  // nothing: help, the version, or wrong usage was printed
  int exitCode = 0;                // when there is no command: 0 after help or the version, else 2
};

// Help and the version go to `out`, usage errors to `err`. `environmentBus` is TESSAVO_BUS.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                              const char* environmentBus);

}  // namespace tessavo::cli
