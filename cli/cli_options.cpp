// SPDX-License-Identifier: MIT
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backend_choice/simulated_console_options.h"
#include "cli/exit_codes.h"
#include "cli/reader_language.h"
#include "transfer/language.h"
#include "transfer/ui_text.h"
#include "transfer/whole_number.h"

#ifndef TESSAVO_VERSION
#error "TESSAVO_VERSION comes from the build"
#endif

namespace tessavo::cli {
namespace {

// Every number on the command line is checked here, before CLI11 converts it, so that what is
// refused gets one plain sentence (CLI11's own range text prints limits as 1.797e308).
constexpr std::uint64_t MAX_MILLISECONDS = 86'400'000;  // a day
// As milliseconds, which ParseCommandLine makes of it, this is 604'800'000, far inside the range
// of that type.
constexpr double MAX_WAIT_SECONDS = 604'800;            // a week

// `what` comes in untranslated, since Said is applied here to the whole filled sentence.
std::string Refusal(const std::string& what, const std::string& given) {
  return Said(Fill(UiText("expected {t}, got '{}'"), {what, given}));
}

// A whole number from `min` to `max`, written in plain digits.
CLI::Validator WholeNumber(std::uint64_t min, std::uint64_t max, const std::string& unit = "") {
  // CLI11 takes an empty string as "accepted" and any other as the message of the refusal. The
  // lambda copies the limits and the unit because it is called long after this function has
  // returned.
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        return ParseWholeNumber(value, min, max) ? std::string()
                                                 : Said(WholeNumberRefusal(min, max, unit, value));
      },
      "", "");
}

// Seconds, finite and above 0, at most `max`.
CLI::Validator Seconds(double max) {
  // The cast is for the text only: to_string on the double would print 604800.000000 instead of
  // 604800.
  const std::string what = Fill(UiText("a number of seconds above 0 and at most {}"),
                                {std::to_string(static_cast<std::uint64_t>(max))});
  return CLI::Validator(
      [=](std::string& value) -> std::string {
        std::size_t used = 0;
        double number = 0;
        // std::stod throws invalid_argument when there is no number and out_of_range when it does
        // not fit a double; both are logic_errors.
        try {
          number = std::stod(value, &used);
        } catch (const std::logic_error&) {
          return Refusal(what, value);
        }
        // stod stops at the first character it cannot use, so "5s" is caught by comparing `used`
        // with the length. It also reads "inf" and "nan", which isfinite refuses, and hexadecimal,
        // where "0x10" would count as 16 seconds, hence the search for x and p. A decimal exponent
        // is fine: "1e3" is 1000.
        const bool ok = used == value.size() && std::isfinite(number) && number > 0 && number <= max &&
                        value.find_first_of("xXpP") == std::string::npos;
        return ok ? std::string() : Refusal(what, value);
      },
      "", "");
}

// A time in milliseconds, checked before it is converted, with its default shown in the help.
void AddMilliseconds(CLI::App& command, const std::string& name, std::uint64_t& value,
                     const std::string& help) {
  // CLI11 keeps a reference to `value` and writes to it during the parse, so the variable must
  // live until then. capture_default_str reads it now, so the caller has to set the default before
  // this call. The lower limit of 1 refuses a timeout of 0.
  command.add_option(name, value, help)
      ->type_name("MS")
      ->check(WholeNumber(1, MAX_MILLISECONDS, std::string(UiText("milliseconds"))))
      ->capture_default_str();
}

// Windows has no Unix sockets, so no virtual bus: its help does not offer one.
#ifdef _WIN32
constexpr bool HAS_VIRTUAL_BUS = false;
constexpr std::string_view BUS_HELP = UiText(
    "The consoles are the system's HID devices, unless --simulate runs a simulated console in this\n"
    "process.");
#else
// Decides two things in BackendOptions: whether the help shows --bus, and whether the environment
// variable is looked at.
constexpr bool HAS_VIRTUAL_BUS = true;
constexpr std::string_view BUS_HELP = UiText(
    "The consoles are the platform's HID devices unless --bus DIR (or the environment variable\n"
    "TESSAVO_BUS=DIR) names a virtual bus, or --simulate runs a simulated console in this process.");
#endif

// The simulated console's options, from the table every front end reads. A value is only applied
// when given, so that the simulator's own defaults stay, with one exception below.
struct SimFlags {
  // Each given option with its text, noted by the callbacks during the parse and replayed by
  // CopyInto. The pointers lead into the option table, which must outlive this object.
  std::vector<std::pair<const SimulatedConsoleOption*, std::string>> given;

  // The callbacks hold `this`, so the object must neither move nor go away between this call and
  // the end of the parse.
  void Add(CLI::App& command, CLI::Option* simulate) {
    const std::string group =
        Said(Fill(UiText("Simulated console (with --simulate; --sim-appear-delay is {} unless given)"),
                  {std::to_string(SIMULATED_APPEAR_DELAY.count())}));
    for (const SimulatedConsoleOption& option : SimulatedConsoleOptionTable()) {
      const std::string name = "--" + std::string(SIMULATED_OPTION_PREFIX) + std::string(option.name);
      const CLI::Validator valid(
          [&option](std::string& value) {
            // The value is tried on a throwaway set of options, so a bad one is refused during the
            // parse as a usage error and changes nothing. No result means that it was taken, which
            // becomes the empty string CLI11 expects.
            SimulatedConsoleOptions scratch;
            return ApplySimulatedConsoleOption(option, value, scratch).value_or(std::string());
          },
          std::string(option.valueName));
      // The callback only notes the text; applying it is left to CopyInto. As each option needs
      // --simulate, giving one without it is a usage error.
      command
          .add_option_function<std::string>(
              name, [this, &option](const std::string& value) { given.emplace_back(&option, value); },
              Said(option.help))
          ->group(group)
          ->needs(simulate)
          ->type_name(std::string(option.valueName))
          ->check(valid);
    }
  }

  void CopyInto(SimulatedConsoleOptions& options) const {
    // Unlike the simulator's own default of 0: a console that is there before the updater starts is
    // taken only after it has gone away, so the simulated one is switched on a moment later.
    options.appearDelay = SIMULATED_APPEAR_DELAY;
    // This runs after the delay is set above, so a given --sim-appear-delay replaces it.
    for (const auto& [option, value] : given) {
      // Checked while parsing: nothing is refused here.
      (void)ApplySimulatedConsoleOption(*option, value, options);
    }
  }
};

// The options that say where the consoles are, one object for each subcommand that looks for them.
// Add hands CLI11 references to the fields, the parse fills them, and Flags reads them afterwards,
// so the object has to stay in place from the first step to the last.
struct BackendOptions {
  std::string bus;
  CLI::Option* busOption = nullptr;
  CLI::Option* simulateOption = nullptr;
  bool simulate = false;
  SimFlags sim;

  void Add(CLI::App& command) {
    busOption =
        command
            .add_option("--bus", bus,
                        Said(UiText("look for consoles on the virtual bus in DIR (also TESSAVO_BUS)")))
            ->type_name("DIR");
    if (!HAS_VIRTUAL_BUS) {
      busOption->group("");  // still taken, to say why it cannot work here
    }
    simulateOption =
        command.add_flag("--simulate", simulate, Said(UiText("run a simulated console in this process")));
    // Both options must exist by now. CLI11 makes the exclusion mutual, so it need not be repeated
    // on --simulate.
    busOption->excludes(simulateOption);
    sim.Add(command, simulateOption);
  }

  // To be called after the parse. --bus wins over the environment, and --simulate makes the
  // environment be ignored: with TESSAVO_BUS set and --simulate given, `busDirectory` stays empty,
  // so a variable left in the shell does not clash with the option. A variable that is set to
  // nothing counts as not set.
  BackendFlags Flags(const char* environmentBus) const {
    BackendFlags flags;
    flags.simulate = simulate;
    if (busOption->count() > 0) {
      flags.busDirectory = bus;
    } else if (HAS_VIRTUAL_BUS && !simulate && environmentBus != nullptr && *environmentBus != '\0') {
      // Not on Windows, where it is not offered: under wine it comes from the Linux side.
      flags.busDirectory = environmentBus;
    }
    // This is done without --simulate too; then no --sim-* option can have been given, and only
    // the appear delay is set.
    sim.CopyInto(flags.sim);
    return flags;
  }
};

}  // namespace

// Builds the tree of commands, parses once and then completes `command` for the subcommand that
// was named. Options whose type fits write straight into `command`; those that need converting, or
// where "not given" matters, go through a local variable and an Option pointer that is asked for
// its count after the parse. The result holds either a command and 0, or no command and the code
// to exit with.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                              const char* environmentBus) {
  CLI::App app{Said(UiText("Loads an update file into a Marvek Tessavo console in update mode.")),
               "tessavo-cli"};
  // CLI11's own words around ours; its messages about a wrong command line stay as it writes them.
  app.option_defaults()->group(Said(UiText("Options")));
  app.set_version_flag("--version", std::string("tessavo-cli ") + TESSAVO_VERSION,
                       Said(UiText("Display program version information and exit")));
  app.set_help_flag("-h,--help", Said(UiText("Print this help message and exit")));
  // CLI11 looks a label up by its own English word, so the key must stay as it is and only the
  // value is translated.
  for (const std::string_view label :
       {UiText("Usage"), UiText("OPTIONS"), UiText("REQUIRED"), UiText("Positionals"), UiText("Excludes"),
        UiText("Needs"), UiText("SUBCOMMAND")}) {
    app.get_formatter()->label(std::string(label), Said(label));
  }
  // Exactly one command is required, which lets the last branch after the parse take `list`
  // without asking.
  app.require_subcommand(1);
  // Never "/x" options, also on Windows: "/firmware/v4.dat" is a path there as well (the usual form
  // under wine). Set before the commands are added, which take it over.
  app.allow_windows_style_options(false);
  // --language is the program's, also after the command's name.
  app.fallthrough();
  app.footer(Said(BUS_HELP) + "\n\n" + Said(EXIT_CODE_HELP));
  std::string language;
  app.add_option(
         "--language", language,
         Said(
             UiText("the language of what a person reads: en (English) or de (German); --json and the record "
                    "stay English (default: the system's language)")))
      ->type_name("en|de")
      ->check(CLI::Validator(
          [](std::string& value) {
            return LanguageNamed(value) ? std::string()
                                        : Said(Fill(UiText("expected en or de, got '{}'"), {value}));
          },
          "", ""));

  // CLI11 writes into the fields of this object during the parse, so it must not be moved before
  // app.parse has returned.
  Command command;

  CLI::App* update =
      app.add_subcommand("update", Said(UiText("send FILE to the console (waits for it to be switched on)")));
  update->add_option("FILE", command.update.file, Said(UiText("the update file (.dat)")))->required();
  BackendOptions updateBackend;
  updateBackend.Add(*update);
  // The defaults that apply are the ones here: the help shows them, and after the parse they
  // replace those in UpdateOptions even when the option was not given.
  std::uint64_t answerTimeoutMs = 60000;
  AddMilliseconds(
      *update, "--answer-timeout", answerTimeoutMs,
      Said(UiText("give the console up after MS ms of silence while it should answer (a complete text "
                  "from it starts the time again)")));
  std::uint64_t reportTimeoutMs = 600000;
  AddMilliseconds(
      *update, "--report-timeout", reportTimeoutMs,
      Said(UiText("give the console up when its answer to one report has not come within MS ms, however "
                  "much it talks meanwhile")));
  // This 0 never acts as a time limit: the variable is read only if the option was given, and
  // Seconds refuses 0.
  double waitTimeoutS = 0;
  CLI::Option* waitTimeout =
      update
          ->add_option("--wait-timeout", waitTimeoutS,
                       Said(UiText("give up when no console has connected and identified "
                                   "itself within S seconds (default: wait for ever)")))
          ->type_name("S")
          ->check(Seconds(MAX_WAIT_SECONDS));
  std::string deviceText;
  // The text has no check here. ParseDeviceChoice reads it after the parse and gives its own
  // reason when it cannot.
  CLI::Option* device =
      update
          ->add_option(
              "--device", deviceText,
              Said(UiText("take only this console: its PATH as `list` shows it, serial=SERIAL or port=PORT "
                          "(a serial number or port finds it again after every power cycle)")))
          ->type_name("PATH|serial=S|port=P");
  std::string recordFile;
  CLI::Option* record =
      update
          ->add_option(
              "--record", recordFile,
              Said(UiText(
                  "append one JSON line per console to FILE: when, which console, which file, the outcome; "
                  "a console whose last line there did not complete is named before it is updated again")))
          ->type_name("FILE");
  CLI::Option* all = update->add_flag(
      "--all", command.update.all,
      Said(UiText("update every console in update mode at once, each in a process of its own")));
  all->excludes(device);
  // An empty group keeps an option out of CLI11's help, although it is still parsed.
  update->add_flag("--take-present", command.update.takePresent)->group("");
  std::string jigConsolePath;
  CLI::Option* jigConsole = update->add_option("--jig-console", jigConsolePath)->group("");
  // --jig-console fills `device` itself after the parse and would overwrite a choice made with
  // --device. It is also for a process that has one console, where --all is for the one that
  // starts many.
  jigConsole->excludes(device)->excludes(all);
  update->add_flag("--keep-going", command.update.keepGoing,
                   Said(UiText("after each console, wait for the next one and update it too")));
  CLI::Option* json = update->add_flag("--json", command.update.json,
                                       Said(UiText("one JSON object per line for every event")));
  CLI::Option* verbose =
      update->add_flag("--verbose", command.update.verbose, Said(UiText("show the diagnostic log too")));
  CLI::Option* quiet = update->add_flag(
      "--quiet", command.update.quiet, Said(UiText("print only each console's summary and what went wrong")));
  // --json and --verbose may be used together; only --quiet rules out both.
  quiet->excludes(verbose)->excludes(json);
  update->footer(Said(BUS_HELP) + "\n\n" + Said(EXIT_CODE_HELP));

  CLI::App* check = app.add_subcommand(
      "check", Said(UiText("check FILE as the console would be sent it, and send nothing")));
  check->add_option("FILE", command.check.file, Said(UiText("the update file (.dat)")))->required();
  // The number goes straight into CheckOptions, so the default in the help is the 2244 set there.
  check
      ->add_option("--report-length", command.check.reportLength,
                   Said(UiText("the console's output report length in bytes, report ID included")))
      ->type_name("N")
      ->check(WholeNumber(4, 65535, std::string(UiText("bytes"))))
      ->capture_default_str();
  check->add_flag("--json", command.check.json, Said(UiText("the findings as one JSON object")));
  check->footer(
      Said(UiText("Exit codes:\n  0  the file would be sent\n  2  wrong usage\n  4  the file was refused (or "
                  "cannot be opened)")));

  CLI::App* list = app.add_subcommand(
      "list", Said(UiText("list the HID interfaces and mark the consoles in update mode")));
  // A set of its own, as `list` and `update` each have their own --bus and --simulate; only the
  // one belonging to the named command is read after the parse.
  BackendOptions listBackend;
  listBackend.Add(*list);
  list->add_flag("--json", command.list.json, Said(UiText("one JSON object per interface")));
  list->add_flag(
      "--identify", command.list.identify,
      Said(UiText(
          "wake each console and show the model it names (without it nothing is written to any device)")));
  list->footer(Said(BUS_HELP) + "\n\n" +
               Said(UiText("Exit codes:\n  0  listed (also when nothing was found)\n  2  wrong usage")));

  CLI::App* fleet = app.add_subcommand(
      "fleet",
      Said(UiText("which console holds which update, from the update records of every machine, and which "
                  "need it again")));
  fleet
      ->add_option(
          "RECORD", command.fleet.records,
          Said(UiText("an update record (as --record and the windows write it), or a folder of them (its "
                      "*.jsonl files)")))
      ->required();
  std::string targetFile;
  CLI::Option* target =
      fleet
          ->add_option("--target", targetFile,
                       Said(UiText("the update every console should hold: others are outdated")))
          ->type_name("FILE");
  bool fleetJson = false;
  bool fleetCsv = false;
  // The pointer is kept so that --csv can exclude it; the two flags become one format after the
  // parse.
  CLI::Option* fleetJsonFlag =
      fleet->add_flag("--json", fleetJson, Said(UiText("one JSON object per console")));
  fleet->add_flag("--csv", fleetCsv, Said(UiText("a table for a spreadsheet (RFC 4180)")))
      ->excludes(fleetJsonFlag);
  fleet->footer(Said(FLEET_EXIT_CODE_HELP));

  // CLI11 gives each subcommand a help flag of its own, so the translated heading is set on every
  // one of them.
  for (CLI::App* subcommand : {update, check, list, fleet}) {
    subcommand->group(Said(UiText("Subcommands")));
    subcommand->get_help_ptr()->group(Said(UiText("Options")));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version as a ParseError as well, with code 0 and their text on
    // `out`. Its many codes for a wrong command line are all turned into the one Usage code.
    const int code = app.exit(error, out, err);
    return ParseOutcome{std::nullopt, code == 0 ? 0 : ToInt(ExitCode::Usage)};
  }

  if (update->parsed()) {
    command.kind = CommandKind::Update;
    command.update.backend = updateBackend.Flags(environmentBus);
    command.update.answerTimeout = std::chrono::milliseconds(answerTimeoutMs);
    command.update.reportTimeout = std::chrono::milliseconds(reportTimeoutMs);
    if (waitTimeout->count() > 0) {
      // 2.5 becomes 2500 ms; the cast cuts off any fraction of a millisecond.
      command.update.waitTimeout =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(waitTimeoutS));
    }
    if (device->count() > 0) {
      std::string whyNot;
      command.update.device = ParseDeviceChoice(deviceText, whyNot);
      // The choice is refused only now, outside CLI11, so the message and the Usage code have to
      // be given by hand, as in the other checks below.
      if (!command.update.device) {
        err << Said(whyNot) << "\n";
        return ParseOutcome{std::nullopt, ToInt(ExitCode::Usage)};
      }
    }
    if (jigConsole->count() > 0) {
      // Exactly as the jig found it: a path, never read as serial=… or port=….
      command.update.jigConsole = jigConsolePath;
      command.update.device = DeviceChoice{DeviceChoice::By::Path, jigConsolePath};
    }
    if (record->count() > 0) {
      // An empty name is a usage error instead of being taken as "no record", so nobody runs
      // updates in the belief that they are being recorded.
      if (recordFile.empty()) {
        err << Said(UiText("--record needs a file name")) << "\n";
        return ParseOutcome{std::nullopt, ToInt(ExitCode::Usage)};
      }
      command.update.recordFile = recordFile;
    }
    // This can be asked only after Flags has filled in the backend above. --all with a virtual bus
    // passes.
    if (command.update.all && command.update.backend.simulate) {
      err << Said(UiText(
                 "--all runs a process per console and cannot reach a console simulated in this process: "
                 "use --bus DIR"))
          << "\n";
      return ParseOutcome{std::nullopt, ToInt(ExitCode::Usage)};
    }
  } else if (check->parsed()) {
    // Nothing is left to copy, as the options of `check` wrote into command.check during the
    // parse.
    command.kind = CommandKind::Check;
  } else if (fleet->parsed()) {
    command.kind = CommandKind::Fleet;
    if (target->count() > 0) {
      if (targetFile.empty()) {
        err << Said(UiText("--target needs a file name")) << "\n";
        return ParseOutcome{std::nullopt, ToInt(ExitCode::Usage)};
      }
      command.fleet.target = targetFile;
    }
    // The order of the two questions does not matter, since --csv and --json exclude each other.
    command.fleet.format = fleetJson  ? FleetOptions::Format::Json
                           : fleetCsv ? FleetOptions::Format::Csv
                                      : FleetOptions::Format::Text;
  } else {
    // Only `list` remains here, because the parse fails unless exactly one command was named.
    command.kind = CommandKind::List;
    command.list.backend = listBackend.Flags(environmentBus);
  }
  return ParseOutcome{std::move(command), 0};
}

}  // namespace tessavo::cli
