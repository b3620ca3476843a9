// SPDX-License-Identifier: MIT
// tessavo-cli check, list and update --json / --device, end to end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "os/file/open_data_file.h"
#include "tests/cli/cli_fixture.h"
#include "transfer/data_file_check.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

using std::chrono::milliseconds;

std::string Output(const CliProcess& cli) {
  return "stdout:\n" + cli.Stdout() + "stderr:\n" + cli.Stderr();
}

// A copy of `text` with a wrong checksum on line `line` (counted from 1).
std::string WithBadChecksum(std::string text, int line) {
  std::size_t end = 0;
  for (int i = 0; i < line; ++i) {
    end = text.find("\r\n", end) + 2;
  }
  char& digit = text[end - 3];
  digit = digit == '0' ? '1' : '0';
  return text;
}

std::vector<nlohmann::json> JsonLines(const CliProcess& cli) {
  std::vector<nlohmann::json> events;
  for (const std::string& line : cli.StdoutLines()) {
    events.push_back(nlohmann::json::parse(line));  // throws, failing the test, on a line that is not JSON
  }
  return events;
}

class CliCheck : public CliFixture {};

TEST_F(CliCheck, SummarisesAFileThatWouldBeSent) {
  const auto file = WriteDataFile("fw.dat", 70);
  auto cli = StartCli({"check", file.string()});
  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);
  const CheckResult result = CheckDataFile(file.string(), 2244);
  const std::vector<std::string> lines = cli->StdoutLines();
  EXPECT_TRUE(
      InOrder(lines, {"records: 73 (S0 1, S3 70, S7 1), header lines: 1", "header line: line 1",
                      "termination record: S7 at line 73",
                      "reports: " + std::to_string(result.reports) + " for an output report of 2244 bytes, " +
                          std::to_string(result.payloadBytes) + " payload bytes",
                      "problems: none", file.string() + " would be sent"}));
}

// Groups of 32 data records must fit in one report: a console with shorter reports cannot take the file.
TEST_F(CliCheck, TheReportLengthDecidesWhetherTheGroupsFit) {
  const auto file = WriteDataFile("fw.dat", 70);
  auto cli = StartCli({"check", file.string(), "--report-length", "1000"});
  ASSERT_EQ(cli->Wait(LONG_WAIT), 4) << Output(*cli);
  const CheckResult result = CheckDataFile(file.string(), 1000);
  ASSERT_TRUE(result.Refused());
  EXPECT_NE(LineStartingWith(cli->StdoutLines(), result.FirstRefusal()->Text()), "") << Output(*cli);
  EXPECT_NE(LineStartingWith(cli->StdoutLines(), "reports: " + std::to_string(result.reports) +
                                                     " for an output report of 1000 bytes"),
            "")
      << Output(*cli);
}

TEST_F(CliCheck, RefusesABrokenFileNamingTheLineAndExits4) {
  const auto file =
      WriteDataFile("broken.dat", WithBadChecksum(test_support::SRecordFileText({.dataRecords = 20}), 7));
  auto cli = StartCli({"check", file.string()});
  ASSERT_EQ(cli->Wait(LONG_WAIT), 4) << Output(*cli);
  const std::vector<std::string> lines = cli->StdoutLines();
  EXPECT_NE(LineStartingWith(lines, "line 7: "), "") << Output(*cli);
  EXPECT_EQ(lines.back(), file.string() + " is refused: nothing of it would be sent");
}

TEST_F(CliCheck, AMissingFileIsRefused) {
  auto cli = StartCli({"check", (m_folder / "missing.dat").string()});
  ASSERT_EQ(cli->Wait(LONG_WAIT), 4) << Output(*cli);
  EXPECT_NE(cli->Stderr().find("missing.dat: cannot open: "), std::string::npos);
}

TEST_F(CliCheck, JsonHoldsTheSameFindings) {
  const auto file =
      WriteDataFile("broken.dat", WithBadChecksum(test_support::SRecordFileText({.dataRecords = 20}), 7));
  auto cli = StartCli({"check", file.string(), "--json"});
  ASSERT_EQ(cli->Wait(LONG_WAIT), 4) << Output(*cli);
  const std::vector<nlohmann::json> events = JsonLines(*cli);
  ASSERT_EQ(events.size(), 1U);
  const CheckResult result = CheckDataFile(file.string(), 2244);
  EXPECT_EQ(events[0]["refused"], true);
  EXPECT_EQ(events[0]["reports"], result.reports);
  EXPECT_EQ(events[0]["problems"][0]["line"], 7);
  EXPECT_EQ(events[0]["problems"][0]["severity"], "refusal");
}

class CliDevices : public CliFixture {};

// `list` names the consoles on the bus; `update --device` takes the one named, not the first found.
TEST_F(CliDevices, ListMarksTheConsolesAndDeviceTakesTheOneNamed) {
  auto first = MakeConsole({.name = "a-console"});
  auto other = MakeConsole({.name = "b-keyboard", .vendorId = 0x1234, .productId = 0x0001});
  auto second = MakeConsole({.name = "c-console"});
  for (auto* device : {first.get(), other.get(), second.get()}) {
    device->Start();
  }
  ASSERT_TRUE(second->WaitForConsole(1, LONG_WAIT));

  auto list = StartCli({"list", "--bus", m_bus.string(), "--json"});
  ASSERT_EQ(list->Wait(LONG_WAIT), 0) << Output(*list);
  const std::vector<nlohmann::json> interfaces = JsonLines(*list);
  ASSERT_EQ(interfaces.size(), 3U) << Output(*list);
  EXPECT_EQ(interfaces[0]["console"], true);
  EXPECT_EQ(interfaces[1]["console"], false);
  EXPECT_EQ(interfaces[1]["vendor_id"], 0x1234);
  EXPECT_EQ(interfaces[2]["console"], true);

  auto people = StartCli({"list", "--bus", m_bus.string()});
  ASSERT_EQ(people->Wait(LONG_WAIT), 0);
  const std::vector<std::string> lines = people->StdoutLines();
  ASSERT_EQ(lines.size(), 4U) << Output(*people);
  EXPECT_EQ(lines[0], interfaces[0]["path"].get<std::string>() +
                          "  4242:c003  \"Tessavo (simulated)\"  console in update mode");
  EXPECT_EQ(lines[1], interfaces[1]["path"].get<std::string>() + "  1234:0001  \"Tessavo (simulated)\"");
  EXPECT_EQ(lines[3], "3 interfaces, 2 consoles in update mode");

  // The consoles are already there: the updater waits for the named one to go and come back.
  const auto file = WriteDataFile("fw.dat", 40);
  second->Stop();
  second = MakeConsole({.name = "c-console", .appearDelay = milliseconds(300)});
  auto cli = StartUpdate(file, {"--device", interfaces[2]["path"].get<std::string>()});
  second->Start();
  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);
  EXPECT_EQ(second->Record().acceptedLines, RecordLines(test_support::SRecordFileText({.dataRecords = 40})));
  EXPECT_TRUE(first->Record().outputReports.empty());
}

TEST_F(CliDevices, JsonRunIsOneParsableEventPerLineEndingInTheExitCode) {
  const auto file = WriteDataFile("fw.dat", 100);
  auto cli = StartUpdate(file, {"--json"});
  auto console = MakeConsole({.textAt = 2, .text = "Flash\x1b erased"});
  ASSERT_TRUE(
      cli->WaitForLine(R"({"event":"connection","text":")" + std::string(TEXT_SWITCH_ON) + "\"}", LONG_WAIT))
      << Output(*cli);
  console->Start();
  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);

  const std::vector<nlohmann::json> events = JsonLines(*cli);
  std::vector<std::string> texts;
  std::uint64_t lastProgress = 0;
  std::uint64_t progressEvents = 0;
  for (const nlohmann::json& event : events) {
    const std::string kind = event.at("event");
    if (kind == "connection" || kind == "transfer" || kind == "log") {
      texts.push_back(kind + ": " + event.at("text").get<std::string>());
    }
    if (kind == "progress") {
      EXPECT_GE(event.at("reports_sent").get<std::uint64_t>(), lastProgress);
      lastProgress = event.at("reports_sent");
      ++progressEvents;
    }
  }
  const std::uint64_t reports = CheckDataFile(file.string(), 2244).reports;
  EXPECT_EQ(progressEvents, reports);
  EXPECT_EQ(lastProgress, reports);
  EXPECT_TRUE(InOrder(
      texts, {"connection: " + std::string(TEXT_SWITCH_ON), "connection: " + std::string(TEXT_CONNECTED),
              "log: Marvek TESSAVO A4\r\n", "transfer: " + std::string(TEXT_IN_PROGRESS),
              "log: Flash\x1b erased", "transfer: " + std::string(TEXT_COMPLETED)}));
  // The texts are exact in JSON, yet no raw control byte is on the line.
  EXPECT_EQ(cli->Stdout().find('\x1b'), std::string::npos);
  const nlohmann::json& done = events[events.size() - 2];
  EXPECT_EQ(done["event"], "console_done");
  EXPECT_EQ(done["outcome"], "completed");
  EXPECT_EQ(done["model"], "Marvek TESSAVO A4");
  EXPECT_EQ(events.back(), (nlohmann::json{{"event", "exit"}, {"code", 0}}));
}

// The simulated console in this process misbehaves as the shared option table says: one that
// chatters without ever answering is given up once its answer time-out has passed in silence, with
// everything before its report taken.
TEST_F(CliCheck, ASimulatedConsoleThatChattersIsGivenUpForNoAnswer) {
  const auto file = WriteDataFile("fw.dat", 20);
  auto cli = StartCli({"update", file.string(), "--simulate", "--sim-chatter-at", "3", "--answer-timeout",
                       "2000", "--wait-timeout", "20"});
  ASSERT_EQ(cli->Wait(LONG_WAIT), 1) << Output(*cli);
  EXPECT_NE(cli->Stdout().find(REASON_NO_ANSWER), std::string::npos) << Output(*cli);
}

// A console that falls silent in the middle of its transfer: before the answer time-out gives it up,
// the transfer line says that the updater is waiting for it, and for how long of the time-out, as
// text and as the JSON transfer event.
struct SilenceOutputCase {
  const char* name;
  std::vector<std::string> options;
  const char* cue;
};

class CliSilence : public CliFixture, public ::testing::WithParamInterface<SilenceOutputCase> {};

TEST_P(CliSilence, TheWaitForASilentConsoleIsShownBeforeItIsGivenUp) {
  const auto file = WriteDataFile("fw.dat", 100);
  std::vector<std::string> arguments = {"update", file.string(),      "--simulate", "--sim-silent-at",
                                        "2",      "--answer-timeout", "8000",       "--wait-timeout",
                                        "30"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  auto cli = StartCli(arguments);
  ASSERT_EQ(cli->Wait(LONG_WAIT), 1) << Output(*cli);
  const std::string out = cli->Stdout();
  const std::size_t cue = out.find(GetParam().cue);
  ASSERT_NE(cue, std::string::npos) << Output(*cli);
  EXPECT_LT(cue, out.find(TEXT_ABORTED)) << Output(*cli);
  EXPECT_NE(out.find(REASON_NO_ANSWER), std::string::npos) << Output(*cli);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CliSilence,
    ::testing::Values(
        SilenceOutputCase{"Text", {}, "\nTransfer in Progress... Waiting for the console: 5 s of 8 s\n"},
        SilenceOutputCase{"Json",
                          {"--json"},
                          R"({"event":"transfer","text":"Transfer in Progress... Waiting for the )"
                          R"(console: 5 s of 8 s"})"}),
    [](const ::testing::TestParamInfo<SilenceOutputCase>& param) { return std::string(param.param.name); });

// Standard output closed or full: the update goes on to its end (the simulated console takes the
// whole file), the exit code is not 0, and stderr says once, at the end, that output was lost.
struct LostOutputCase {
  const char* name;
  const char* redirect;
};

class CliLostOutput : public CliFixture, public ::testing::WithParamInterface<LostOutputCase> {};

TEST_P(CliLostOutput, TheTransferGoesOnAndTheExitSaysSo) {
  const auto file = WriteDataFile("fw.dat", 60);
  const std::filesystem::path errors = m_folder / "err.txt";
  const std::filesystem::path code = m_folder / "code.txt";
  // The exit code is written from inside the redirected group, so that a pipe's reader cannot hide it.
  const std::string command = std::string("{ '") + TESSAVO_CLI_PATH + "' update '" + file.string() +
                              "' --simulate --wait-timeout 20 2>'" + errors.string() + "'; echo $? >'" +
                              code.string() + "'; } " + GetParam().redirect;
  ASSERT_EQ(std::system(command.c_str()), 0);  // NOLINT(concurrency-mt-unsafe)
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read(code), "5\n");
  EXPECT_EQ(
      read(errors),
      "tessavo-cli: standard output was closed or full: what it should have shown is lost (the command's "
      "own outcome: exit code 0)\n");
}

INSTANTIATE_TEST_SUITE_P(Redirects, CliLostOutput,
                         ::testing::Values(LostOutputCase{"Full", ">/dev/full"},
                                           LostOutputCase{"Closed", ">&-"},
                                           LostOutputCase{"ReaderGone", "| head -c 1 >/dev/null"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tessavo::cli::testing
