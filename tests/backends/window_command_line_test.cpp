// SPDX-License-Identifier: MIT
#include "backends/window_command_line.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/backend_request.h"

namespace tessavo::test {
namespace {

using Kind = BackendRequest::Kind;
using std::chrono::milliseconds;

// One command line with its environment and the request expected from it. The last two fields are
// compared just for the kind named beside them, so other cases can leave them out.
struct WindowCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  Kind kind;
  std::string busDirectory;  // with VirtualBus
  milliseconds latency{0};   // with Simulated
};

class WindowCommandLineTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowCommandLineTest, AsksForTheBackendTheWordsName) {
  const WindowCase& c = GetParam();
  const BackendRequest request =
      WindowBackendRequest(c.arguments, [&c](const char* name) -> std::optional<std::string> {
        // A map stands in for the process environment: a name that is not in it reads as unset,
        // and cases cannot disturb each other or depend on the machine.
        const auto found = c.environment.find(name);
        return found != c.environment.end() ? std::optional(found->second) : std::nullopt;
      });
  // Stops the case on a wrong kind, because the checks below depend on which backend was asked
  // for.
  ASSERT_EQ(request.kind, c.kind);
  if (c.kind == Kind::VirtualBus) {
    EXPECT_EQ(request.busDirectory, std::filesystem::path(c.busDirectory));
  }
  if (c.kind == Kind::Simulated) {
    EXPECT_EQ(request.simulated.latency, c.latency);
    // Both windows switch their simulated console on after the same moment as the terminal does.
    EXPECT_EQ(request.simulated.appearDelay, SIMULATED_APPEAR_DELAY);
  }
}

// The table fixes the order of precedence: a word beats its environment variable (7 over 40), and
// --simulate beats --bus even when it comes later. A latency must be a whole, non-negative number,
// so "12ms" gives 0 rather than 12; a bad or missing value still leaves the simulation chosen. A
// --bus without a directory falls back to the platform's devices.
const WindowCase WINDOW_CASES[] = {
    {"Nothing", {}, {}, Kind::Platform},
    {"UnknownWords", {"-style", "fusion"}, {}, Kind::Platform},
    {"Simulate", {"--simulate"}, {}, Kind::Simulated},
    {"SimulateFromEnvironment", {}, {{"TESSAVO_SIMULATE", "1"}}, Kind::Simulated},
    {"SimulateOnlyWhenOne", {}, {{"TESSAVO_SIMULATE", "yes"}}, Kind::Platform},
    {"Latency", {"--simulate", "--sim-latency", "250"}, {}, Kind::Simulated, {}, milliseconds(250)},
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
    {"LatencyNotANumber", {"--simulate", "--sim-latency", "12ms"}, {}, Kind::Simulated, {}, milliseconds(0)},
    {"LatencyNegative", {"--simulate", "--sim-latency", "-5"}, {}, Kind::Simulated, {}, milliseconds(0)},
    {"LatencyWithoutValue", {"--simulate", "--sim-latency"}, {}, Kind::Simulated, {}, milliseconds(0)},
    {"SimulateBeatsBus", {"--bus", "/tmp/bus", "--simulate"}, {}, Kind::Simulated},
#ifndef _WIN32
    {"Bus", {"--bus", "/tmp/bus"}, {}, Kind::VirtualBus, "/tmp/bus"},
    {"BusFromEnvironment", {}, {{"TESSAVO_BUS", "/run/bus"}}, Kind::VirtualBus, "/run/bus"},
    {"BusWordBeatsEnvironment",
     {"--bus", "/tmp/bus"},
     {{"TESSAVO_BUS", "/run/bus"}},
     Kind::VirtualBus,
     "/tmp/bus"},
    {"BusWithoutValue", {"--bus"}, {}, Kind::Platform},
#else
    // Windows has no virtual bus: the window talks to the HID devices, as it always did.
    {"BusIgnored", {"--bus", "C:\\bus"}, {{"TESSAVO_BUS", "C:\\bus"}}, Kind::Platform},
#endif
};

INSTANTIATE_TEST_SUITE_P(Words, WindowCommandLineTest, ::testing::ValuesIn(WINDOW_CASES),
                         [](const ::testing::TestParamInfo<WindowCase>& caseInfo) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and made of letters, digits and underscores.
                           return caseInfo.param.name;
                         });

// `list` looks at what is there now: the simulated console is already on the bus it hands out.
TEST(MakeBackendTest, AListingFindsTheSimulatedConsoleAtOnce) {
  BackendRequest request;
  request.kind = Kind::Simulated;
  // An hour is far longer than the test runs: if the listing kept to this delay, the enumeration
  // below would find nothing.
  request.simulated.appearDelay = std::chrono::hours(1);
  std::string whyNot;
  const std::unique_ptr<HidBackend> backend = MakeBackendToList(request, whyNot);
  ASSERT_NE(backend, nullptr) << whyNot;
  EXPECT_EQ(backend->EnumerateInterfaces(), std::vector<std::string>{"sim:console"});
}

// Asks for the same backend on both kinds of platform. Where it exists, an existing directory
// without any console is enough to create it and whyNot stays empty; on Windows the result is null
// and the reason must point to --simulate as the way out.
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
