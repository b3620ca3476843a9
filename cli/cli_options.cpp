// SPDX-License-Identifier: MIT
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "cli/exit_codes.h"

#ifndef TESSAVO_VERSION
#error "TESSAVO_VERSION comes from the build"
#endif

namespace tessavo::cli {
namespace {

// Every number on the command line is checked here, before CLI11 converts it, so that what is
// refused gets one plain sentence (CLI11's own range text prints limits as 1.797e308).
constexpr std::uint64_t MAX_MILLISECONDS = 86'400'000;  // a day
constexpr double MAX_WAIT_SECONDS = 604'800;            // a week
constexpr std::uint64_t MAX_COUNT = 4'294'967'295;

std::string Refusal(const std::string& what, const std::string& given) {
  return "expected " + what + ", got '" + given + "'";
}

// A whole number from `min` to `max`, written in plain digits.
CLI::Validator WholeNumber(std::uint64_t min, std::uint64_t max, const std::string& unit = "") {
  const std::string what = "a whole number" + (unit.empty() ? "" : " of " + unit) + " from " +
                           std::to_string(min) + " to " + std::to_string(max);
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        const bool digits = !value.empty() && value.size() <= 20 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        if (!digits) {
          return Refusal(what, value);
        }
        const unsigned long long number = std::stoull(value);
        return number < min || number > max ? Refusal(what, value) : std::string();
      },
      "", "");
}

// Seconds, finite and above 0, at most `max`.
CLI::Validator Seconds(double max) {
  const std::string what =
      "a number of seconds above 0 and at most " + std::to_string(static_cast<std::uint64_t>(max));
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        std::size_t used = 0;
        double number = 0;
        try {
          number = std::stod(value, &used);
        } catch (const std::logic_error&) {
          return Refusal(what, value);
        }
        const bool ok = used == value.size() && std::isfinite(number) && number > 0 && number <= max &&
                        value.find_first_of("xXpP") == std::string::npos;
        return ok ? std::string() : Refusal(what, value);
      },
      "", "");
}

constexpr const char* BUS_HELP =
    "The consoles are the platform's HID devices unless --bus DIR (or the environment variable\n"
    "TESSAVO_BUS=DIR) names a virtual bus, or --simulate runs a simulated console in this process.";

// The simulated console's options; they read into plain values that are copied into SimOptions
// only when given, so that its defaults stay the simulator's own.
struct SimFlags {
  std::string model;
  unsigned errorAt = 0;
  unsigned unplugAt = 0;
  unsigned repeatAt = 0;
  unsigned repeatEvery = 0;
  unsigned textAt = 0;
  std::string text;
  unsigned silentAt = 0;
  unsigned latencyMs = 0;
  // Unlike the simulator's own default of 0: a console that is there before the updater starts is
  // taken only after it has gone away, so the simulated one is switched on a moment later.
  unsigned appearDelayMs = static_cast<unsigned>(SIMULATED_APPEAR_DELAY.count());
  unsigned consoles = 1;
  std::uint16_t outputLength = 0;

  CLI::Option* modelOption = nullptr;
  CLI::Option* errorAtOption = nullptr;
  CLI::Option* unplugAtOption = nullptr;
  CLI::Option* repeatAtOption = nullptr;
  CLI::Option* repeatEveryOption = nullptr;
  CLI::Option* textAtOption = nullptr;
  CLI::Option* textOption = nullptr;
  CLI::Option* silentAtOption = nullptr;
  CLI::Option* latencyOption = nullptr;
  CLI::Option* appearDelayOption = nullptr;
  CLI::Option* consolesOption = nullptr;
  CLI::Option* outputLengthOption = nullptr;

  void Add(CLI::App& command, CLI::Option* simulate) {
    const std::string group = "Simulated console (with --simulate)";
    auto add = [&](const char* name, auto& value, const char* help, const char* typeName = "N") {
      return command.add_option(name, value, help)->group(group)->needs(simulate)->type_name(typeName);
    };
    modelOption = add("--sim-model", model, "the model text it names itself with", "TEXT");
    errorAtOption = add("--sim-error-at", errorAt, "answer data report N with ERROR");
    unplugAtOption = add("--sim-unplug-at", unplugAt, "go away on receiving data report N");
    repeatAtOption = add("--sim-repeat-at", repeatAt, "ask for data report N again once");
    repeatEveryOption = add("--sim-repeat-every", repeatEvery, "ask for every Nth data report again once");
    textAtOption = add("--sim-text-at", textAt, "send a text before answering data report N");
    textOption = add("--sim-text", text, "the text for --sim-text-at", "TEXT");
    silentAtOption = add("--sim-silent-at", silentAt, "fall silent at data report N");
    latencyOption = add("--sim-latency", latencyMs, "milliseconds before each answer", "MS");
    appearDelayOption = add("--sim-appear-delay", appearDelayMs,
                            "milliseconds before it appears, and again after it went away", "MS");
    appearDelayOption->capture_default_str();
    consolesOption = add("--sim-consoles", consoles, "consoles that appear one after another");
    outputLengthOption = add("--sim-output-length", outputLength, "output report byte length");
    for (CLI::Option* option : {errorAtOption, unplugAtOption, repeatAtOption, repeatEveryOption,
                                textAtOption, silentAtOption, consolesOption}) {
      option->check(WholeNumber(1, MAX_COUNT));
    }
    latencyOption->check(WholeNumber(0, MAX_MILLISECONDS, "milliseconds"));
    appearDelayOption->check(WholeNumber(0, MAX_MILLISECONDS, "milliseconds"));
    outputLengthOption->check(WholeNumber(4, 65535, "bytes"));
  }

  void CopyInto(sim::SimOptions& options) const {
    auto given = [](const CLI::Option* option) { return option->count() > 0; };
    if (given(modelOption)) {
      options.modelText = model;
    }
    if (given(errorAtOption)) {
      options.errorAt = errorAt;
    }
    if (given(unplugAtOption)) {
      options.unplugAt = unplugAt;
    }
    if (given(repeatAtOption)) {
      options.repeatAt = repeatAt;
    }
    if (given(repeatEveryOption)) {
      options.repeatEvery = repeatEvery;
    }
    if (given(textAtOption)) {
      options.textAt = textAt;
    }
    if (given(textOption)) {
      options.text = text;
    }
    if (given(silentAtOption)) {
      options.silentAt = silentAt;
    }
    if (given(latencyOption)) {
      options.latency = std::chrono::milliseconds(latencyMs);
    }
    options.appearDelay = std::chrono::milliseconds(appearDelayMs);
    if (given(consolesOption)) {
      options.consoles = consoles;
    }
    if (given(outputLengthOption)) {
      options.outputReportByteLength = outputLength;
    }
  }
};

struct BackendOptions {
  std::string bus;
  CLI::Option* busOption = nullptr;
  CLI::Option* simulateOption = nullptr;
  bool simulate = false;
  SimFlags sim;

  void Add(CLI::App& command) {
    busOption =
        command.add_option("--bus", bus, "look for consoles on the virtual bus in DIR (also TESSAVO_BUS)")
            ->type_name("DIR");
    simulateOption = command.add_flag("--simulate", simulate, "run a simulated console in this process");
    busOption->excludes(simulateOption);
    sim.Add(command, simulateOption);
  }

  BackendFlags Flags(const char* environmentBus) const {
    BackendFlags flags;
    flags.simulate = simulate;
    if (busOption->count() > 0) {
      flags.busDirectory = bus;
    } else if (!simulate && environmentBus != nullptr && *environmentBus != '\0') {
      flags.busDirectory = environmentBus;
    }
    sim.CopyInto(flags.sim);
    return flags;
  }
};

}  // namespace

ParseOutcome ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                              const char* environmentBus) {
  CLI::App app{"Loads an update file into a Marvek Tessavo console in update mode.", "tessavo-cli"};
  app.set_version_flag("--version", std::string("tessavo-cli ") + TESSAVO_VERSION);
  app.require_subcommand(1);
  app.footer(std::string(BUS_HELP) + "\n\n" + std::string(EXIT_CODE_HELP));

  Command command;

  CLI::App* update =
      app.add_subcommand("update", "send FILE to the console (waits for it to be switched on)");
  update->add_option("FILE", command.update.file, "the update file (.dat)")->required();
  BackendOptions updateBackend;
  updateBackend.Add(*update);
  std::uint64_t answerTimeoutMs = 60000;
  update
      ->add_option("--answer-timeout", answerTimeoutMs,
                   "give the console up after MS ms of silence while it should answer (a complete "
                   "text from it starts the time again)")
      ->type_name("MS")
      ->check(WholeNumber(1, MAX_MILLISECONDS, "milliseconds"))
      ->capture_default_str();
  std::uint64_t reportTimeoutMs = 600000;
  update
      ->add_option("--report-timeout", reportTimeoutMs,
                   "give the console up when its answer to one report has not come within MS ms, "
                   "however much it talks meanwhile")
      ->type_name("MS")
      ->check(WholeNumber(1, MAX_MILLISECONDS, "milliseconds"))
      ->capture_default_str();
  double waitTimeoutS = 0;
  CLI::Option* waitTimeout = update
                                 ->add_option("--wait-timeout", waitTimeoutS,
                                              "give up when no console has connected and identified "
                                              "itself within S seconds (default: wait for ever)")
                                 ->type_name("S")
                                 ->check(Seconds(MAX_WAIT_SECONDS));
  std::string deviceText;
  CLI::Option* device =
      update
          ->add_option("--device", deviceText,
                       "take only this console: its PATH as `list` shows it, serial=SERIAL or port=PORT "
                       "(a serial number or port finds it again after every power cycle)")
          ->type_name("PATH|serial=S|port=P");
  std::string recordFile;
  CLI::Option* record =
      update
          ->add_option(
              "--record", recordFile,
              "append one JSON line per console to FILE: when, which console, which file, the outcome")
          ->type_name("FILE");
  CLI::Option* all =
      update->add_flag("--all", command.update.all,
                       "update every console in update mode at once, each in a process of its own");
  all->excludes(device);
  update->add_flag("--take-present", command.update.takePresent)->group("");
  update->add_flag("--keep-going", command.update.keepGoing,
                   "after each console, wait for the next one and update it too");
  CLI::Option* json =
      update->add_flag("--json", command.update.json, "one JSON object per line for every event");
  CLI::Option* verbose = update->add_flag("--verbose", command.update.verbose, "show the diagnostic log too");
  CLI::Option* quiet = update->add_flag("--quiet", command.update.quiet,
                                        "print only each console's summary and what went wrong");
  quiet->excludes(verbose)->excludes(json);
  update->footer(std::string(BUS_HELP) + "\n\n" + std::string(EXIT_CODE_HELP));

  CLI::App* check =
      app.add_subcommand("check", "check FILE as the console would be sent it, and send nothing");
  check->add_option("FILE", command.check.file, "the update file (.dat)")->required();
  check
      ->add_option("--report-length", command.check.reportLength,
                   "the console's output report length in bytes, report ID included")
      ->type_name("N")
      ->check(WholeNumber(4, 65535, "bytes"))
      ->capture_default_str();
  check->add_flag("--json", command.check.json, "the findings as one JSON object");
  check->footer(
      "Exit codes:\n  0  the file would be sent\n  2  wrong usage\n  4  the file was refused (or cannot be "
      "opened)");

  CLI::App* list = app.add_subcommand("list", "list the HID interfaces and mark the consoles in update mode");
  BackendOptions listBackend;
  listBackend.Add(*list);
  list->add_flag("--json", command.list.json, "one JSON object per interface");
  list->add_flag(
      "--identify", command.list.identify,
      "wake each console and show the model it names (without it nothing is written to any device)");
  list->footer(std::string(BUS_HELP) +
               "\n\nExit codes:\n  0  listed (also when nothing was found)\n  2  wrong usage");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error, out, err);
    return ParseOutcome{std::nullopt, code == 0 ? 0 : ToInt(ExitCode::Usage)};
  }

  if (update->parsed()) {
    command.kind = CommandKind::Update;
    command.update.backend = updateBackend.Flags(environmentBus);
    command.update.answerTimeout = std::chrono::milliseconds(answerTimeoutMs);
    command.update.reportTimeout = std::chrono::milliseconds(reportTimeoutMs);
    if (waitTimeout->count() > 0) {
      command.update.waitTimeout =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(waitTimeoutS));
    }
    if (device->count() > 0) {
      std::string whyNot;
      command.update.device = ParseDeviceChoice(deviceText, whyNot);
      if (!command.update.device) {
        err << whyNot << "\n";
        return ParseOutcome{std::nullopt, ToInt(ExitCode::Usage)};
      }
    }
    if (record->count() > 0) {
      if (recordFile.empty()) {
        err << "--record needs a file name\n";
        return ParseOutcome{std::nullopt, ToInt(ExitCode::Usage)};
      }
      command.update.recordFile = recordFile;
    }
    if (command.update.all && command.update.backend.simulate) {
      err << "--all runs a process per console and cannot reach a console simulated in this process: use "
             "--bus DIR\n";
      return ParseOutcome{std::nullopt, ToInt(ExitCode::Usage)};
    }
  } else if (check->parsed()) {
    command.kind = CommandKind::Check;
  } else {
    command.kind = CommandKind::List;
    command.list.backend = listBackend.Flags(environmentBus);
  }
  return ParseOutcome{std::move(command), 0};
}

}  // namespace tessavo::cli
