// SPDX-License-Identifier: MIT
// A console whose last update in the record did not complete: the updater that writes the record
// says so when it meets the console again, before anything of the file is sent to it.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

std::string MachineName() {
  std::array<char, 256> name{};
  return ::gethostname(name.data(), name.size() - 1) == 0 ? std::string(name.data()) : std::string();
}

// The events of a --json run, each parsed.
std::vector<json> Events(const ChildProcess& cli) {
  std::vector<json> events;
  for (const std::string& line : cli.StdoutLines()) {
    events.push_back(json::parse(line));
  }
  return events;
}

// Where the first event of this kind (and text, when given) is among `events`; nothing when absent.
std::optional<std::size_t> IndexOf(const std::vector<json>& events, const std::string& kind,
                                   const std::string& text = {}) {
  for (std::size_t index = 0; index < events.size(); ++index) {
    if (events[index]["event"] == kind && (text.empty() || events[index].value("text", "") == text)) {
      return index;
    }
  }
  return std::nullopt;
}

class CliUpdateAgain : public CliFixture {
 protected:
  std::filesystem::path RecordPath() const { return m_folder / "updates.jsonl"; }

  // One update of a console with serial number TSV-7 that is already on, to its end; its exit code.
  std::optional<ProcessEnd> UpdateOnce(const std::filesystem::path& file, sim::SimOptions console,
                                std::vector<std::string> extra = {}) {
    console.serialNumber = "TSV-7";
    auto device = MakeConsole(console);
    device->Start();
    extra.insert(extra.end(), {"--record", RecordPath().string(), "--take-present", "--wait-timeout", "20"});
    m_last = StartUpdate(file, extra);
    return m_last->Wait(GENEROUS);
  }

  std::unique_ptr<ChildProcess> m_last;
};

struct FirstAttemptCase {
  const char* name;
  sim::SimOptions console;
  bool interrupted;  // the updater is interrupted during the transfer
  const char* outcome;
  bool someReportsSent;
};

void PrintTo(const FirstAttemptCase& c, std::ostream* out) {
  *out << c.name;
}

class CliUpdateAgainAfter : public CliUpdateAgain, public ::testing::WithParamInterface<FirstAttemptCase> {};

TEST_P(CliUpdateAgainAfter, TheNextUpdateOfTheConsoleSaysWhichFileWhenAndHowFar) {
  const FirstAttemptCase& c = GetParam();
  const auto file = WriteDataFile("fw.dat", 400);
  const std::size_t reports = BatcherPayloads(file).size();
  {
    sim::SimOptions first = c.console;
    first.serialNumber = "TSV-7";
    auto device = MakeConsole(first);
    device->Start();
    auto cli =
        StartUpdate(file, {"--record", RecordPath().string(), "--take-present", "--wait-timeout", "20"});
    if (c.interrupted) {
      const auto deadline = std::chrono::steady_clock::now() + GENEROUS;
      while (ReceivedPayloads(device->Record()).size() < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
      }
      cli->Signal(SIGINT);
    }
    ASSERT_NE(cli->Wait(GENEROUS), 0) << Output(*cli);
  }

  // The same console again, in a run with --json: the event comes before its file is checked or sent.
  ASSERT_EQ(UpdateOnce(file, {}, {"--json"}), 0) << Output(*m_last);
  const std::vector<json> events = Events(*m_last);
  const std::optional<std::size_t> again = IndexOf(events, "update_needed_again");
  ASSERT_TRUE(again) << Output(*m_last);
  const json& event = events[*again];
  EXPECT_EQ(event["serial"], "TSV-7");
  EXPECT_EQ(event["file"], file.string());
  EXPECT_EQ(event["outcome"], c.outcome);
  EXPECT_EQ(event["machine"], MachineName());
  EXPECT_EQ(event["reports_total"], reports);
  const auto sent = event["reports_sent"].get<std::uint64_t>();
  EXPECT_EQ(sent > 0, c.someReportsSent) << sent;
  EXPECT_LT(sent, reports);
  EXPECT_TRUE(std::regex_match(event["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << event["time"];
  const std::string text = event["text"];
  EXPECT_NE(text.find("Console TSV-7 needs the update again: its last update, with " + file.string() +
                      ", at " + event["time"].get<std::string>()),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" did not complete (" + std::string(c.outcome)), std::string::npos) << text;
  const std::optional<std::size_t> check = IndexOf(events, "check");
  const std::optional<std::size_t> inProgress = IndexOf(events, "transfer", std::string(TEXT_IN_PROGRESS));
  ASSERT_TRUE(check && inProgress) << Output(*m_last);
  EXPECT_LT(*again, *check);
  EXPECT_LT(*again, *inProgress);

  // Now that it completed, the next update says nothing of the kind.
  ASSERT_EQ(UpdateOnce(file, {}, {"--json"}), 0) << Output(*m_last);
  EXPECT_FALSE(IndexOf(Events(*m_last), "update_needed_again")) << Output(*m_last);
}

sim::SimOptions UnpluggedAt(unsigned report) {
  sim::SimOptions options;
  options.unplugAt = report;
  return options;
}

sim::SimOptions ErrorAt(unsigned report) {
  sim::SimOptions options;
  options.errorAt = report;
  return options;
}

sim::SimOptions Slow() {
  sim::SimOptions options;
  options.latency = milliseconds(50);
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliUpdateAgainAfter,
    ::testing::Values(FirstAttemptCase{"Unplugged", UnpluggedAt(3), false, "console_gone", true},
                      FirstAttemptCase{"ConsoleError", ErrorAt(2), false, "console_error", true},
                      FirstAttemptCase{"Interrupted", Slow(), true, "interrupted", true}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The line on the terminal, also with --quiet; a console that completed, or one without a serial
// number, gets none.
TEST_F(CliUpdateAgain, IsALineOfItsOwnOnTheTerminalBeforeTheFileIsSent) {
  const auto file = WriteDataFile("fw.dat", 60);
  ASSERT_EQ(UpdateOnce(file, UnpluggedAt(2)), 1) << Output(*m_last);
  ASSERT_EQ(UpdateOnce(file, {}), 0) << Output(*m_last);
  const std::vector<std::string> lines = m_last->StdoutLines();
  const std::string told = LineStartingWith(lines, "Console TSV-7 needs the update again: ");
  EXPECT_TRUE(std::regex_match(
      told,
      std::regex("Console TSV-7 needs the update again: its last update, with " +
                 std::regex_replace(file.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                 R"(, at \S+Z on \S+ did not complete \(console_gone, [1-9]\d* of \d+ reports sent\))")))
      << told;
  EXPECT_TRUE(InOrder(lines, {std::string(TEXT_CONNECTED), told, std::string(TEXT_IN_PROGRESS)}))
      << Output(*m_last);

  // Completed now: nothing to say, in --quiet as otherwise.
  ASSERT_EQ(UpdateOnce(file, {}, {"--quiet"}), 0) << Output(*m_last);
  EXPECT_EQ(m_last->Stdout().find("needs the update again"), std::string::npos) << Output(*m_last);
}

// A record that cannot be read back (standard output, a pipe) stops nothing: the diagnostic log says
// why, and the console is updated and recorded as always.
TEST_F(CliUpdateAgain, ARecordThatCannotBeReadBackIsNamedInTheDiagnosticLogOnly) {
  const auto file = WriteDataFile("fw.dat", 20);
  auto device = MakeConsole({.serialNumber = "TSV-7"});
  device->Start();
  auto cli =
      StartUpdate(file, {"--record", "/dev/stdout", "--verbose", "--take-present", "--wait-timeout", "20"});
  ASSERT_EQ(cli->Wait(GENEROUS), 0) << Output(*cli);
  EXPECT_NE(cli->Stderr().find("diagnostic: Update record not read: /dev/stdout: is not a regular file"),
            std::string::npos)
      << Output(*cli);
  EXPECT_NE(cli->Stdout().find(R"("serial":"TSV-7")"), std::string::npos) << Output(*cli);
}

// A line an older updater wrote (no machine, program or node in it) is read as well; the jig's
// consoles are told of as their own processes tell it.
TEST_F(CliUpdateAgain, ALineOfAnOlderUpdaterIsReadAndTheJigNamesTheConsole) {
  const auto file = WriteDataFile("fw.dat", 60);
  {
    std::ofstream record(RecordPath(), std::ios::binary);
    record
        << R"({"time":"2026-11-02T08:00:00.000Z","model":"Marvek TESSAVO B4","port":"1-5","serial":"TSV-8",)"
           R"("file":"/srv/fw/old.dat","file_size":100,"file_sha256":null,"header_line":null,)"
           R"("outcome":"no_answer","reason":"No answer from console","reports_sent":7,"reports_total":20,)"
           R"("bytes":700,"seconds":61.5,"updater_version":"1.0.0"})"
        << "\n"
        << R"({"time":"2026-11-02T08:05:00.000Z","serial":"TSV-8","outcome":)";  // torn by a power cut
  }
  auto jig = StartUpdate(file, {"--all", "--record", RecordPath().string()});
  ASSERT_TRUE(jig->WaitForLine(
      std::string(TEXT_SWITCH_ON) + " (every console in update mode is updated as it appears)", GENEROUS))
      << Output(*jig);
  auto console = MakeConsole({.serialNumber = "TSV-8", .port = "1-5"});
  console->Start();
  ASSERT_EQ(jig->Wait(GENEROUS), 0) << Output(*jig);
  EXPECT_TRUE(
      InOrder(jig->StdoutLines(),
              {"[1-5] Console TSV-8 needs the update again: its last update, with /srv/fw/old.dat, at "
               "2026-11-02T08:00:00.000Z did not complete (no_answer, 7 of 20 reports sent)",
               LineStartingWith(jig->StdoutLines(), "[1-5] console 1 ")}))
      << Output(*jig);
}

}  // namespace
}  // namespace tessavo::cli::testing
