// SPDX-License-Identifier: MIT
// The jig, end to end: `update FILE --all` against many simulated consoles on one bus.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Runs the updater with --all and checks that it serves consoles side by side, gives up after the
// wait timeout, and serves a returning console again with --keep-going. Each outcome is read from
// several places: the exit code, the output, the update record and what the simulated consoles
// received. The port ties these together, since consoles finish in no fixed order. Consoles meant
// to be updated are started only after the jig has printed its waiting line.
std::string Output(const CliProcess& cli) {
  return "stdout:\n" + cli.Stdout() + "stderr:\n" + cli.Stderr();
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The part in brackets follows the usual switch-on prompt under --all, so waiting for this line
// also shows that the mode was taken up.
const std::string JIG_WAITING =
    std::string(TEXT_SWITCH_ON) + " (every console in update mode is updated as it appears)";

class CliJig : public CliFixture {};

// Seven updates complete and one fails, and the exit code must be 1: a single failure decides it,
// but must not disturb the other seven transfers.
TEST_F(CliJig, EightConsolesAtOnceEachGetsEveryLineAndOneErrorMakesTheExitCode) {
  constexpr unsigned CONSOLES = 8;
  constexpr unsigned FAILING = 5;  // answers the third data report with ERROR
  const auto file = WriteDataFile("fw.dat", 150);
  const auto recordFile = m_folder / "updates.jsonl";
  auto jig = StartUpdate(file, {"--all", "--record", recordFile.string()});
  ASSERT_TRUE(jig->WaitForLine(JIG_WAITING, LONG_WAIT)) << Output(*jig);

  std::vector<std::unique_ptr<sim::BusDevice>> consoles;
  for (unsigned number = 1; number <= CONSOLES; ++number) {
    // Slow answers stretch each transfer, so that the eight overlap instead of finishing one after
    // another.
    sim::SimOptions options{.name = "console" + std::to_string(number),
                            .port = "1-" + std::to_string(number),
                            .latency = milliseconds(80),
                            .appearDelay = milliseconds(200)};
    if (number == FAILING) {
      options.errorAt = 3;
    }
    consoles.push_back(MakeConsole(std::move(options)));
  }
  for (const auto& console : consoles) {
    console->Start();
  }
  ASSERT_EQ(jig->Wait(LONG_WAIT), 1) << Output(*jig);

  // What each console received, byte for byte: every line of the file in order, or for the failing
  // one the lines of the two reports it took before its ERROR.
  const std::vector<std::string> lines = RecordLines(ReadAll(file));
  const std::vector<std::string> payloads = BatcherPayloads(file);
  std::size_t linesBeforeError = 0;
  for (std::size_t report = 0; report < 2; ++report) {
    // Adding up lines per report is right only as long as a report ends at the end of a line; a
    // line split over two reports would count twice.
    linesBeforeError += RecordLines(payloads[report]).size();
  }
  for (unsigned number = 1; number <= CONSOLES; ++number) {
    const sim::SimRecord received = consoles[number - 1]->Record();
    if (number == FAILING) {
      EXPECT_EQ(received.acceptedLines,
                std::vector<std::string>(lines.begin(),
                                         lines.begin() + static_cast<std::ptrdiff_t>(linesBeforeError)));
      EXPECT_FALSE(received.transferFinished);
    } else {
      EXPECT_EQ(received.acceptedLines, lines) << "console on port 1-" << number;
      EXPECT_TRUE(received.transferFinished) << "console on port 1-" << number;
    }
  }

  // One summary line per console, prefixed by its port; one record line per console.
  std::map<std::string, std::string> summaries;
  for (const std::string& line : jig->StdoutLines()) {
    if (line.starts_with("[1-")) {
      // For "[1-3] console" the bracket closes at index 4: three characters from index 1 give the
      // port "1-3", and the summary starts at index 6, behind the bracket and the space.
      const std::string port = line.substr(1, line.find(']') - 1);
      // Tested before the assignment, which would silently replace an earlier summary for the same
      // port.
      EXPECT_FALSE(summaries.contains(port)) << line;
      summaries[port] = line.substr(line.find(']') + 2);
    }
  }
  ASSERT_EQ(summaries.size(), CONSOLES) << Output(*jig);
  const std::string reports = std::to_string(payloads.size());
  for (unsigned number = 1; number <= CONSOLES; ++number) {
    const std::string& summary = summaries["1-" + std::to_string(number)];
    if (number == FAILING) {
      EXPECT_NE(summary.find("(Marvek TESSAVO A4): failed, the console sent ERROR"), std::string::npos)
          << summary;
    } else {
      EXPECT_NE(summary.find("(Marvek TESSAVO A4): completed, " + reports + " of " + reports + " reports"),
                std::string::npos)
          << summary;
    }
  }
  std::map<std::string, std::string> recorded;
  for (const std::string& line : SplitLines(ReadAll(recordFile))) {
    const json record = json::parse(line);
    // Keyed by port, because the lines stand in the order in which the consoles finished.
    recorded[record["port"].get<std::string>()] = record["outcome"].get<std::string>();
  }
  ASSERT_EQ(recorded.size(), CONSOLES);
  for (unsigned number = 1; number <= CONSOLES; ++number) {
    EXPECT_EQ(recorded["1-" + std::to_string(number)], number == FAILING ? "console_error" : "completed");
  }
}

TEST_F(CliJig, WithNoConsoleSwitchedOnItEndsAfterTheWaitTimeoutWithExitCodeThree) {
  // Switched on before the jig started: not taken until it has gone and come back.
  auto early = MakeConsole({.name = "early", .port = "1-1"});
  early->Start();
  // The console must be on the bus before the jig starts, or it would count as newly switched on
  // and be updated.
  ASSERT_TRUE(early->WaitForConsole(1, LONG_WAIT));
  const auto file = WriteDataFile("fw.dat", 20);
  auto jig = StartUpdate(file, {"--all", "--wait-timeout", "1"});
  ASSERT_EQ(jig->Wait(LONG_WAIT), 3) << Output(*jig);
  EXPECT_NE(jig->Stderr().find("No console was switched on within 1.0 s (--wait-timeout)"), std::string::npos)
      << Output(*jig);
  EXPECT_TRUE(early->Record().outputReports.empty());

  // The early console is still on the bus for this second run, which must time out in the same way
  // with JSON output.
  auto jsonJig = StartUpdate(file, {"--all", "--wait-timeout", "0.5", "--json"});
  ASSERT_EQ(jsonJig->Wait(LONG_WAIT), 3) << Output(*jsonJig);
  const std::vector<std::string> events = jsonJig->StdoutLines();
  ASSERT_FALSE(events.empty());
  // The exit event must be the last line. The comparison ignores the order of the keys, but any
  // further key would make it fail.
  EXPECT_EQ(json::parse(events.back()), (json{{"event", "exit"}, {"code", 3}}));
}

// One simulator plays three consoles in a row on port 2-4, and each must get its own update and
// its own summary line.
TEST_F(CliJig, WithKeepGoingAConsoleIsServedAgainEachTimeItComesBack) {
  const auto file = WriteDataFile("fw.dat", 30);
  auto jig = StartUpdate(file, {"--all", "--keep-going", "--wait-timeout", "3"});
  ASSERT_TRUE(jig->WaitForLine(JIG_WAITING, LONG_WAIT)) << Output(*jig);
  // The gap of 300 ms before each console is well below the wait timeout of 3 seconds, so the jig
  // does not give up between two of them, only after the third.
  auto console = MakeConsole({.port = "2-4", .appearDelay = milliseconds(300), .consoles = 3});
  console->Start();
  ASSERT_TRUE(console->WaitUntilDone(LONG_WAIT)) << Output(*jig);
  ASSERT_EQ(jig->Wait(LONG_WAIT), 0) << Output(*jig);
  EXPECT_EQ(console->Record().consolesFinished, 3U);
  unsigned summaries = 0;
  for (const std::string& line : jig->StdoutLines()) {
    summaries += line.starts_with("[2-4] console ") ? 1 : 0;
  }
  EXPECT_EQ(summaries, 3U) << Output(*jig);
}

}  // namespace
}  // namespace tessavo::cli::testing
