// SPDX-License-Identifier: MIT
#include "backend_choice/window_command_line.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend_choice/backend_request.h"
#include "backend_choice/simulated_console_options.h"

namespace tessavo::test {
namespace {

using Kind = BackendRequest::Kind;
using std::chrono::milliseconds;

struct WindowCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  Kind kind;
  std::string busDirectory;  // with VirtualBus
  milliseconds latency{0};   // with Simulated
  std::optional<unsigned> repeatAt{};
  std::optional<unsigned> errorAt{};
};

WindowCommandLineOutcome Read(const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment) {
  return ReadWindowCommandLine(
      arguments,
      [&environment](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        return found != environment.end() ? std::optional(found->second) : std::nullopt;
      },
      Language::English);
}

class WindowCommandLineTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowCommandLineTest, AsksForTheBackendTheWordsName) {
  const WindowCase& c = GetParam();
  const WindowCommandLineOutcome outcome = Read(c.arguments, c.environment);
  ASSERT_TRUE(outcome.run) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const BackendRequest request = WindowBackendRequest(*outcome.run);
  ASSERT_EQ(request.kind, c.kind);
  if (c.kind == Kind::VirtualBus) {
    EXPECT_EQ(request.busDirectory, std::filesystem::path(c.busDirectory));
  }
  if (c.kind == Kind::Simulated) {
    EXPECT_EQ(request.simulated.latency, c.latency);
    EXPECT_EQ(request.simulated.repeatAt, c.repeatAt);
    EXPECT_EQ(request.simulated.errorAt, c.errorAt);
    // Both windows switch their simulated console on after the same moment as the terminal does.
    EXPECT_EQ(request.simulated.appearDelay, SIMULATED_APPEAR_DELAY);
  }
}

const WindowCase WINDOW_CASES[] = {
    {"Nothing", {}, {}, Kind::Platform},
    {"Simulate", {"--simulate"}, {}, Kind::Simulated},
    {"SimulateFromEnvironment", {}, {{"TESSAVO_SIMULATE", "1"}}, Kind::Simulated},
    {"SimulateOnlyWhenOne", {}, {{"TESSAVO_SIMULATE", "yes"}}, Kind::Platform},
    {"Latency", {"--simulate", "--sim-latency", "250"}, {}, Kind::Simulated, {}, milliseconds(250)},
    {"LatencyWithEquals", {"--simulate", "--sim-latency=250"}, {}, Kind::Simulated, {}, milliseconds(250)},
    {"LatencyFromEnvironment",
     {"--simulate"},
     {{"TESSAVO_SIM_LATENCY_MS", "40"}},
     Kind::Simulated,
     {},
     milliseconds(40)},
    {"LatencyWordBeatsEnvironment",
     {"--simulate", "--sim-latency", "7"},
     {{"TESSAVO_SIM_LATENCY_MS", "40"}},
     Kind::Simulated,
     {},
     milliseconds(7)},
    {"LatencyInEnvironmentNotANumber",
     {"--simulate"},
     {{"TESSAVO_SIM_LATENCY_MS", "12ms"}},
     Kind::Simulated,
     {},
     milliseconds(0)},
    // The demo that used to end "Transfer completed" in the Win32 window: every console option counts.
    {"RepeatAndError",
     {"--simulate", "--sim-repeat-at", "3", "--sim-error-at", "6"},
     {},
     Kind::Simulated,
     {},
     milliseconds(0),
     3U,
     6U},
    {"ConsoleOptionsWithSimulateFromEnvironment",
     {"--sim-repeat-at", "3"},
     {{"TESSAVO_SIMULATE", "1"}},
     Kind::Simulated,
     {},
     milliseconds(0),
     3U},
    {"BusBeatsSimulateFromEnvironment",
     {"--bus", "/tmp/bus"},
     {{"TESSAVO_SIMULATE", "1"}},
     Kind::VirtualBus,
     "/tmp/bus"},
#ifndef _WIN32
    {"Bus", {"--bus", "/tmp/bus"}, {}, Kind::VirtualBus, "/tmp/bus"},
    {"BusFromEnvironment", {}, {{"TESSAVO_BUS", "/run/bus"}}, Kind::VirtualBus, "/run/bus"},
    {"BusWordBeatsEnvironment",
     {"--bus", "/tmp/bus"},
     {{"TESSAVO_BUS", "/run/bus"}},
     Kind::VirtualBus,
     "/tmp/bus"},
    {"SimulateBeatsBusFromEnvironment", {"--simulate"}, {{"TESSAVO_BUS", "/run/bus"}}, Kind::Simulated},
#else
    // Windows has no virtual bus: the variable belongs to some other program.
    {"BusVariableIgnored", {}, {{"TESSAVO_BUS", "C:\\bus"}}, Kind::Platform},
#endif
};

INSTANTIATE_TEST_SUITE_P(Words, WindowCommandLineTest, ::testing::ValuesIn(WINDOW_CASES),
                         [](const ::testing::TestParamInfo<WindowCase>& caseInfo) {
                           return caseInfo.param.name;
                         });

// Words that end the program before a window exists: what it prints, and with which code.
struct EndCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  int exitCode;
  std::string out;  // a part of stdout; empty: nothing on it
  std::string err;  // a part of stderr; empty: nothing on it
};

class WindowCommandLineEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(WindowCommandLineEndTest, EndsWithoutAWindow) {
  const EndCase& c = GetParam();
  const WindowCommandLineOutcome outcome = Read(c.arguments, c.environment);
  EXPECT_FALSE(outcome.run);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  if (c.out.empty()) {
    EXPECT_EQ(outcome.out, "");
  } else {
    EXPECT_NE(outcome.out.find(c.out), std::string::npos) << outcome.out;
  }
  if (c.err.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("--help"), std::string::npos) << outcome.err;
  }
}

const EndCase END_CASES[] = {
    {"Help", {"--help"}, {}, 0, "Usage: tessavo-updater", ""},
    {"ShortHelp", {"-h"}, {}, 0, "Usage: tessavo-updater", ""},
    {"HelpBeatsOtherWords", {"--simulate", "--help", "--bus", "/tmp"}, {}, 0, "--sim-repeat-at N", ""},
    {"Version", {"--version"}, {}, 0, "tessavo-updater " TESSAVO_VERSION "\n", ""},
    // A typo in --simulate must not end up talking to the real consoles.
    {"MisspeltSimulate", {"--simulte"}, {}, EXIT_USAGE, "", "unknown option '--simulte'"},
    {"UnknownConsoleOption", {"--simulate", "--sim-unplug"}, {}, EXIT_USAGE, "", "'--sim-unplug'"},
    {"ToolkitWords", {"-style", "fusion"}, {}, EXIT_USAGE, "", "unknown option '-style'"},
    {"StrayArgument", {"update.dat"}, {}, EXIT_USAGE, "", "unexpected argument 'update.dat'"},
    {"SimulateAndBus", {"--simulate", "--bus", "/tmp"}, {}, EXIT_USAGE, "", "exclude each other"},
    {"ConsoleOptionWithoutSimulate",
     {"--sim-error-at", "3"},
     {},
     EXIT_USAGE,
     "",
     "--sim-error-at needs --simulate"},
    {"NotANumber",
     {"--simulate", "--sim-latency", "12ms"},
     {},
     EXIT_USAGE,
     "",
     "--sim-latency: expected a whole number"},
    {"Negative", {"--simulate", "--sim-repeat-at", "-5"}, {}, EXIT_USAGE, "", "--sim-repeat-at: expected"},
    {"ReportZero", {"--simulate", "--sim-error-at", "0"}, {}, EXIT_USAGE, "", "from 1 to"},
    {"ValueMissing", {"--simulate", "--sim-latency"}, {}, EXIT_USAGE, "", "--sim-latency needs a value (MS)"},
    {"BusWithoutValue", {"--bus"}, {}, EXIT_USAGE, "", "--bus needs a value (DIR)"},
    {"EmptyBus", {"--bus", ""}, {}, EXIT_USAGE, "", "--bus needs a folder"},
    {"SwitchWithValue", {"--simulate=yes"}, {}, EXIT_USAGE, "", "--simulate takes no value"},
};

INSTANTIATE_TEST_SUITE_P(Words, WindowCommandLineEndTest, ::testing::ValuesIn(END_CASES),
                         [](const ::testing::TestParamInfo<EndCase>& caseInfo) {
                           return caseInfo.param.name;
                         });

// --language: the window's language, and the language of the help and the refusals, which is
// otherwise the one the program passes in (the setting's or the system's).
struct LanguageCase {
  const char* name;
  std::vector<std::string> arguments;
  Language shownIn;
  std::optional<Language> asked;  // what the window is told, when it runs
  std::string out;                // a part of stdout, when it ends
  std::string err;                // a part of stderr, when it ends
};

class WindowLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(WindowLanguageTest, ChoosesTheLanguage) {
  const LanguageCase& c = GetParam();
  const WindowCommandLineOutcome outcome = ReadWindowCommandLine(
      c.arguments, [](const char*) { return std::optional<std::string>(); }, c.shownIn);
  if (c.out.empty() && c.err.empty()) {
    ASSERT_TRUE(outcome.run) << outcome.err;
    EXPECT_EQ(outcome.run->language, c.asked);
    return;
  }
  EXPECT_FALSE(outcome.run);
  EXPECT_NE(outcome.out.find(c.out), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
}

const LanguageCase LANGUAGE_CASES[] = {
    {"German", {"--language", "de"}, Language::English, Language::German, "", ""},
    {"EnglishWithEquals", {"--language=en"}, Language::German, Language::English, "", ""},
    {"NotAsked", {"--simulate"}, Language::German, std::nullopt, "", ""},
    {"HelpInTheLanguagePassedIn",
     {"--help"},
     Language::German,
     std::nullopt,
     "Aufruf: tessavo-updater [Optionen]\nLädt eine Update-Datei",
     ""},
    {"HelpInTheLanguageAsked",
     {"--help", "--language", "de"},
     Language::English,
     std::nullopt,
     "Ein simuliertes Pult in diesem Programm betreiben",
     ""},
    {"AskedOverPassedIn",
     {"--language", "en", "--help"},
     Language::German,
     std::nullopt,
     "Usage: tessavo-updater [options]",
     ""},
    {"ConsoleOptionsInGerman",
     {"--help", "--language=de"},
     Language::English,
     std::nullopt,
     "Daten-Report N noch einmal anfordern.",
     ""},
    // A refusal of a word before --language is already in its language.
    {"RefusalInGerman",
     {"--simulte", "--language", "de"},
     Language::English,
     std::nullopt,
     "",
     "tessavo-updater: unbekannte Option '--simulte'\nDie Optionen zeigt der Aufruf mit --help."},
    {"ConsoleRefusalInGerman",
     {"--simulate", "--sim-latency", "12ms"},
     Language::German,
     std::nullopt,
     "",
     "--sim-latency: erwartet wird"},
    {"UnknownLanguage",
     {"--language", "fr"},
     Language::English,
     std::nullopt,
     "",
     "--language: expected en or de, got 'fr'"},
    {"LanguageWithoutValue",
     {"--language"},
     Language::English,
     std::nullopt,
     "",
     "--language needs a value (LANG)"},
};

INSTANTIATE_TEST_SUITE_P(Words, WindowLanguageTest, ::testing::ValuesIn(LANGUAGE_CASES),
                         [](const ::testing::TestParamInfo<LanguageCase>& caseInfo) {
                           return caseInfo.param.name;
                         });

// The help offers every option of the simulated console's shared table.
TEST(WindowCommandLineHelpTest, ListsEveryConsoleOption) {
  const std::string help = Read({"--help"}, {}).out;
  for (const SimulatedConsoleOption& option : SimulatedConsoleOptionTable()) {
    const std::string name = "--sim-" + std::string(option.name) + " " + std::string(option.valueName);
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

// `list` looks at what is there now: the simulated console is already on the bus it hands out.
TEST(MakeBackendTest, AListingFindsTheSimulatedConsoleAtOnce) {
  BackendRequest request;
  request.kind = Kind::Simulated;
  request.simulated.appearDelay = std::chrono::hours(1);
  std::string whyNot;
  const std::unique_ptr<HidBackend> backend = MakeBackendToList(request, whyNot);
  ASSERT_NE(backend, nullptr) << whyNot;
  EXPECT_EQ(backend->EnumerateInterfaces(), std::vector<std::string>{"sim:console"});
}

TEST(MakeBackendTest, TheVirtualBusIsThereOnlyWithUnixSockets) {
  BackendRequest request;
  request.kind = Kind::VirtualBus;
  request.busDirectory = std::filesystem::temp_directory_path();
  std::string whyNot;
  const std::unique_ptr<HidBackend> backend = MakeBackend(request, whyNot);
#ifndef _WIN32
  EXPECT_NE(backend, nullptr);
  EXPECT_EQ(whyNot, "");
#else
  EXPECT_EQ(backend, nullptr);
  EXPECT_NE(whyNot.find("--simulate"), std::string::npos) << whyNot;
#endif
}

}  // namespace
}  // namespace tessavo::test
