// SPDX-License-Identifier: MIT
#include "backend_choice/window_command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <utility>

#include "backend_choice/simulated_console_options.h"
#include "backend_choice/virtual_bus.h"
#include "transfer/gcc_false_positive.h"
#include "transfer/language_choice.h"
#include "transfer/text_catalogue.h"
#include "transfer/ui_text.h"
#include "transfer/whole_number.h"

#ifndef TESSAVO_VERSION
#error "TESSAVO_VERSION comes from the build"
#endif

namespace tessavo {
namespace {

// Turns the words after the program's name into a filled WindowCommandLine, or into text and an
// exit code. The language is settled first, since even the first refusal needs it; ReadWords then
// collects the words without judging how they combine, and ReadWindowCommandLine checks them in a
// fixed order. Only after those checks does it ask the environment, through the lookup passed in,
// and apply the simulated console's options over the defaults. The two option tables serve both
// the parsing and the help text.
constexpr std::string_view PROGRAM = "tessavo-updater";

// ReadWords has a case for each of these and no default, so a new one needs a case there as well
// as a row in WINDOW_OPTIONS.
enum class WindowWord : std::uint8_t { Help, Version, Language, Simulate, Bus, MeasureStartup };

// The windows' own options; the simulated console's follow them from its table.
struct WindowOption {
  WindowWord word;
  std::string_view shortName;  // "-h", or empty
  std::string_view name;       // without the leading "--"
  std::string_view valueName;  // empty: a switch
  std::string_view help;
};

// The help lists the rows in this order. The array's size is written out and has to grow with a
// new row.
constexpr std::array<WindowOption, 6> WINDOW_OPTIONS = {{
    {WindowWord::Help, "-h", "help", "", UiText("Show these options and end.")},
    {WindowWord::Version, "-v", "version", "", UiText("Show the program's version and end.")},
    {WindowWord::Language, "", "language", "LANG",
     UiText("The window's language: en (English) or de (German); wins over the setting and the system's "
            "language.")},
    {WindowWord::Simulate, "", "simulate", "",
     UiText("Run a simulated console in this program (also TESSAVO_SIMULATE=1).")},
    {WindowWord::Bus, "", "bus", "DIR",
     UiText("Look for consoles on the virtual bus in DIR (also TESSAVO_BUS).")},
    {WindowWord::MeasureStartup, "", "measure-startup", "",
     UiText("Print how long the window takes to appear.")},
}};

// The result has no leading dashes: the table's "error-at" becomes "sim-error-at".
std::string SimulatedName(const SimulatedConsoleOption& option) {
  return std::string(SIMULATED_OPTION_PREFIX) + std::string(option.name);
}

using HelpRows = std::vector<std::pair<std::string, std::string>>;

// `width` must be at least the length of the longest name in `rows`: the subtraction is unsigned
// and would wrap round. With a width of 20, the ten characters of "-h, --help" are followed by 12
// spaces.
void AddRows(std::string& text, const HelpRows& rows, std::size_t width) {
  for (const auto& [names, help] : rows) {
    text += "  " + names + std::string(width - names.size() + 2, ' ') + help + "\n";
  }
}

// GCC 12 sees the option's names concatenated over themselves (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
std::string HelpText(Language language) {
  HelpRows window;
  for (const WindowOption& option : WINDOW_OPTIONS) {
    std::string names = option.shortName.empty() ? "" : std::string(option.shortName) + ", ";
    names += "--" + std::string(option.name);
    if (!option.valueName.empty()) {
      names += " " + std::string(option.valueName);
    }
    window.emplace_back(std::move(names), Localise(language, option.help));
  }
  HelpRows console;
  for (const SimulatedConsoleOption& option : SimulatedConsoleOptionTable()) {
    std::string help = Localise(language, option.help);
    // A first byte of 0x80 or more belongs to a multi-byte UTF-8 character, which changing that
    // byte alone would break, so only an ASCII letter is made a capital.
    if (!help.empty() && static_cast<unsigned char>(help[0]) < 0x80) {
      help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
    }
    console.emplace_back("--" + SimulatedName(option) + " " + std::string(option.valueName), help + ".");
  }
  // One width is taken over both tables, so that the help texts of the two sections start in the
  // same column.
  std::size_t width = 0;
  for (const HelpRows* rows : {&window, &console}) {
    for (const auto& row : *rows) {
      width = std::max(width, row.first.size());
    }
  }
  std::string text =
      Localise(language, Fill(UiText("Usage: {} [options]"), {PROGRAM})) + "\n" +
      Localise(language, UiText("Loads an update file into a Marvek Tessavo console in update mode.")) +
      "\n\n" + Localise(language, UiText("Options:")) + "\n";
  AddRows(text, window, width);
  text += "\n" + Localise(language, UiText("The simulated console, with --simulate:")) + "\n";
  AddRows(text, console, width);
  return text;
}
TESSAVO_GCC_FALSE_POSITIVE_END

// `message` is the English text, its parts filled in; it is shown in `language`.
WindowCommandLineOutcome Usage(Language language, const std::string& message) {
  WindowCommandLineOutcome outcome;
  outcome.exitCode = EXIT_USAGE;
  outcome.err = std::string(PROGRAM) + ": " + Localise(language, message) + "\n" +
                Localise(language, UiText("Run with --help for the options.")) + "\n";
  return outcome;
}

// Leaves `run` empty and exitCode at 0: the program prints the text, opens no window and ends with
// success.
WindowCommandLineOutcome Printed(std::string text) {
  WindowCommandLineOutcome outcome;
  outcome.out = std::move(text);
  return outcome;
}

// A variable that is set but empty counts as not set.
std::optional<std::string> NonEmpty(std::optional<std::string> value) {
  return value && !value->empty() ? value : std::nullopt;
}

// What the words say, before the environment is asked.
struct Words {
  bool help = false;
  bool version = false;
  bool simulate = false;
  bool measureStartup = false;
  std::optional<std::string> bus;
  std::optional<std::string> language;
  // Kept until all words are read, because --simulate, which these need, may come after them.
  std::vector<std::pair<const SimulatedConsoleOption*, std::string>> console;  // in the order given
  std::optional<std::string> stray;  // the first word that is no option
};

// `word` must not be empty, as it would equal the empty shortName of an option that has none;
// ReadWords passes names of two characters or more.
const WindowOption* FindWindowOption(std::string_view word) {
  for (const WindowOption& option : WINDOW_OPTIONS) {
    if (word == option.shortName || (word.starts_with("--") && word.substr(2) == option.name)) {
      return &option;
    }
  }
  return nullptr;
}

// The whole name has to match; a shortened one is not accepted.
const SimulatedConsoleOption* FindConsoleOption(std::string_view word) {
  for (const SimulatedConsoleOption& option : SimulatedConsoleOptionTable()) {
    if (word.starts_with("--") && word.substr(2) == SimulatedName(option)) {
      return &option;
    }
  }
  return nullptr;
}

// Nothing when the words are options this program has, with a value where one is needed; else the
// refusal.
std::optional<WindowCommandLineOutcome> ReadWords(const std::vector<std::string>& arguments,
                                                  Language language, Words& words) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // No option is read after "--", and the windows take no other words, so whatever follows it is
    // stray. One such word is enough for the refusal; a "--" at the end changes nothing.
    if (argument == "--") {
      if (i + 1 < arguments.size() && !words.stray) {
        words.stray = arguments[i + 1];
      }
      break;
    }
    // An empty word and a lone "-" are stray too. The reading goes on instead of refusing at once,
    // so that "file --help" still shows the help.
    if (argument.size() < 2 || argument[0] != '-') {
      if (!words.stray) {
        words.stray = argument;
      }
      continue;
    }
    // --name=value as well as --name value.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    // Only the first '=' splits: "--bus=/tmp/a=b" gives the name "--bus" and the value "/tmp/a=b".
    // Without one, `equals` is npos and the name is the whole word.
    const std::string name = argument.substr(0, equals);
    std::optional<std::string> inlineValue;
    if (equals != std::string::npos) {
      inlineValue = argument.substr(equals + 1);
    }
    const WindowOption* window = FindWindowOption(name);
    const SimulatedConsoleOption* console = window ? nullptr : FindConsoleOption(name);
    if (!window && !console) {
      return Usage(language, Fill(UiText("unknown option '{}'"), {name}));
    }
    const std::string_view valueName = window ? window->valueName : console->valueName;
    std::string value;
    if (valueName.empty()) {
      // Asks whether there was an '=', not whether text came after it, so "--help=" is refused as
      // well.
      if (inlineValue) {
        return Usage(language, Fill(UiText("{} takes no value"), {name}));
      }
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < arguments.size()) {
      // The next word is the value whatever it looks like, even with a leading dash; moving `i` on
      // keeps the loop from reading it again as an option.
      value = arguments[++i];
    } else {
      return Usage(language, Fill(UiText("{} needs a value ({})"), {name, valueName}));
    }
    if (console) {
      words.console.emplace_back(console, std::move(value));
      continue;
    }
    switch (window->word) {
      case WindowWord::Help:
        words.help = true;
        break;
      case WindowWord::Version:
        words.version = true;
        break;
      case WindowWord::Simulate:
        words.simulate = true;
        break;
      case WindowWord::Bus:
        // When --bus is repeated, the last folder counts.
        words.bus = std::move(value);
        break;
      case WindowWord::Language:
        words.language = std::move(value);
        break;
      case WindowWord::MeasureStartup:
        words.measureStartup = true;
        break;
    }
  }
  return std::nullopt;
}

// The simulated console's latency as TESSAVO_SIM_LATENCY_MS gives it: a positive whole number of
// milliseconds, read as every numeric option is; anything else is no latency (a variable left set
// for some other program ends nothing).
std::optional<std::chrono::milliseconds> SimulatedLatency(std::string_view text) {
  // As the simulated console's own latency option bounds it.
  constexpr std::uint64_t MAX_LATENCY_MS = 0xFFFF'FFFF;
  const std::optional<std::uint64_t> milliseconds = ParseWholeNumber(text, 1, MAX_LATENCY_MS);
  if (!milliseconds) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(*milliseconds);
}

}  // namespace

// Each way out either fills `run`, with exit code 0 and no text, or leaves it empty with something
// to print.
WindowCommandLineOutcome ReadWindowCommandLine(const std::vector<std::string>& arguments,
                                               const EnvironmentLookup& environment, Language shownIn) {
  const std::optional<Language> asked =
      LanguageOnCommandLine(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  const Language language = ChooseLanguage(asked, shownIn);
  Words words;
  if (std::optional<WindowCommandLineOutcome> refused = ReadWords(arguments, language, words)) {
    return std::move(*refused);
  }
  // Comes before the help, so "--language fr --help" is refused instead of showing the options.
  if (words.language && !LanguageNamed(*words.language)) {
    return Usage(language, Fill(UiText("--language: expected en or de, got '{}'"), {*words.language}));
  }
  // Help wins over the version, stray words and a clash of --simulate with --bus, but not over an
  // unknown option, which ReadWords has already refused.
  if (words.help) {
    return Printed(HelpText(language));
  }
  if (words.version) {
    return Printed(std::string(PROGRAM) + " " TESSAVO_VERSION "\n");
  }
  if (words.stray) {
    return Usage(language, Fill(UiText("unexpected argument '{}'"), {*words.stray}));
  }
  if (words.simulate && words.bus) {
    return Usage(language, std::string(UiText("--simulate and --bus exclude each other")));
  }

  WindowCommandLine line;
  line.measureStartup = words.measureStartup;
  line.language = asked;
  // A word outranks the variable: with --bus the variable is not asked, so `simulate` and `bus`
  // are never both set. Only the exact value "1" switches the simulation on.
  line.simulate = words.simulate || (!words.bus && environment("TESSAVO_SIMULATE") == "1");
  line.sim.appearDelay = SIMULATED_APPEAR_DELAY;
  // A slow console for demos and pictures of the window in the middle of a transfer; the word
  // --sim-latency, read below, comes before it.
  if (const std::optional<std::chrono::milliseconds> slower =
          SimulatedLatency(environment("TESSAVO_SIM_LATENCY_MS").value_or(std::string()))) {
    // An unset variable arrives as an empty text, which is no number, and leaves the latency at
    // its default; "250" makes it 250 ms.
    line.sim.latency = *slower;
  }
  // Applied in the order given, over the defaults set above.
  for (const auto& [option, value] : words.console) {
    const std::string shown = "--" + SimulatedName(*option);
    // Looks at the settled line and not at the word, so TESSAVO_SIMULATE=1 satisfies it too.
    if (!line.simulate) {
      return Usage(language, Fill(UiText("{} needs --simulate"), {shown}));
    }
    if (const std::optional<std::string> refusal = ApplySimulatedConsoleOption(*option, value, line.sim)) {
      return Usage(language, Fill(UiText("{}: {t}"), {shown, *refusal}));
    }
  }
  if (words.bus) {
    // "--bus=" gets this far, because ReadWords takes an empty inline value.
    if (words.bus->empty()) {
      return Usage(language, std::string(UiText("--bus needs a folder")));
    }
    // Accepted even where there is no virtual bus, so that MakeVirtualBus can give its reason.
    line.bus = std::move(words.bus);
  } else if (!line.simulate && VirtualBusAvailable()) {
    // Where the build has no bus the variable is some other program's: only the word is refused.
    line.bus = NonEmpty(environment("TESSAVO_BUS"));
  }
  WindowCommandLineOutcome outcome;
  outcome.run = std::move(line);
  return outcome;
}

// With neither a simulated console nor a folder in the line, the request stays at the platform's
// HID devices.
BackendRequest WindowBackendRequest(const WindowCommandLine& commandLine) {
  return RequestedBackend(commandLine.simulate, commandLine.bus, commandLine.sim);
}

}  // namespace tessavo
