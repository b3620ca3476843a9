// SPDX-License-Identifier: MIT
// The jig, end to end: `update FILE --all` against many simulated consoles on one bus.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "device/device_access.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/wait_until.h"
#include "transfer/gcc_false_positive.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The part in brackets follows the usual switch-on prompt under --all, so waiting for this line
// also shows that the mode was taken up.
const std::string JIG_WAITING =
    std::string(TEXT_SWITCH_ON) + " (every console in update mode is updated as it appears)";

class CliJig : public CliFixture {};

TEST_F(CliJig, EightConsolesAtOnceEachGetsEveryLineAndOneErrorMakesTheExitCode) {
  constexpr unsigned CONSOLES = 8;
  constexpr unsigned FAILING = 5;  // answers the third data report with ERROR
  constexpr std::size_t DATA_RECORDS = 150;
  const auto file = WriteDataFile("fw.dat", DATA_RECORDS);
  const auto recordFile = m_folder / "updates.jsonl";
  auto jig = StartUpdate(file, {"--all", "--record", recordFile.string()});
  ASSERT_TRUE(jig->WaitForLine(JIG_WAITING, GENEROUS)) << Output(*jig);

  std::vector<std::unique_ptr<sim::BusDevice>> consoles;
  for (unsigned number = 1; number <= CONSOLES; ++number) {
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
  ASSERT_EQ(jig->Wait(GENEROUS), 1) << Output(*jig);

  // What each console received, byte for byte: every line of the file in order, or for the failing
  // one the lines of the two reports it took before its ERROR.
  const std::vector<std::string> lines = RecordLines(test_support::FileText(file));
  const std::vector<std::string> payloads = BatcherPayloads(file);
  std::size_t linesBeforeError = 0;
  for (std::size_t report = 0; report < 2; ++report) {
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
      const std::string port = line.substr(1, line.find(']') - 1);
      EXPECT_FALSE(summaries.contains(port)) << line;
      summaries[port] = line.substr(line.find(']') + 2);
    }
  }
  ASSERT_EQ(summaries.size(), CONSOLES) << Output(*jig);
  const std::string reports = std::to_string(test_support::ReportsForFile(DATA_RECORDS));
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
  for (const std::string& line : SplitLines(test_support::FileText(recordFile))) {
    const json record = json::parse(line);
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
  ASSERT_TRUE(early->WaitForConsole(1, GENEROUS));
  const auto file = WriteDataFile("fw.dat", 20);
  auto jig = StartUpdate(file, {"--all", "--wait-timeout", "1"});
  ASSERT_EQ(jig->Wait(GENEROUS), 3) << Output(*jig);
  EXPECT_NE(jig->Stderr().find("No console was switched on within 1.0 s (--wait-timeout)"), std::string::npos)
      << Output(*jig);
  EXPECT_TRUE(early->Record().outputReports.empty());

  auto jsonJig = StartUpdate(file, {"--all", "--wait-timeout", "0.5", "--json"});
  ASSERT_EQ(jsonJig->Wait(GENEROUS), 3) << Output(*jsonJig);
  const std::vector<std::string> events = jsonJig->StdoutLines();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(json::parse(events.back()), (json{{"event", "exit"}, {"code", 3}}));
}

TEST_F(CliJig, WithKeepGoingAConsoleIsServedAgainEachTimeItComesBack) {
  const auto file = WriteDataFile("fw.dat", 30);
  auto jig = StartUpdate(file, {"--all", "--keep-going", "--wait-timeout", "3"});
  ASSERT_TRUE(jig->WaitForLine(JIG_WAITING, GENEROUS)) << Output(*jig);
  auto console = MakeConsole({.port = "2-4", .appearDelay = milliseconds(300), .consoles = 3});
  console->Start();
  ASSERT_TRUE(console->WaitUntilDone(GENEROUS)) << Output(*jig);
  ASSERT_EQ(jig->Wait(GENEROUS), 0) << Output(*jig);
  EXPECT_EQ(console->Record().consolesFinished, 3U);
  unsigned summaries = 0;
  for (const std::string& line : jig->StdoutLines()) {
    summaries += line.starts_with("[2-4] console ") ? 1 : 0;
  }
  EXPECT_EQ(summaries, 3U) << Output(*jig);
}

// Interrupted: every console whose transfer was cut short is named with what it got, and the
// jig's own request to its processes is not taken for a second interrupt.
struct InterruptCase {
  const char* name;
  bool toTheGroup;  // Ctrl-C at the terminal; else a signal to the jig alone
  int signal;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << c.name;
}

class CliJigInterrupt : public CliJig, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(CliJigInterrupt, NamesEveryConsoleCutShortAndExits130) {
  const InterruptCase& c = GetParam();
  constexpr unsigned CONSOLES = 3;
  const auto file = WriteDataFile("fw.dat", 800);
  const std::size_t reports = test_support::ReportsForFile(800);
  const auto recordFile = m_folder / "updates.jsonl";
  auto jig = StartUpdate(file, {"--all", "--record", recordFile.string()});
  ASSERT_TRUE(jig->WaitForLine(JIG_WAITING, GENEROUS)) << Output(*jig);
  std::vector<std::unique_ptr<sim::BusDevice>> consoles;
  for (unsigned number = 1; number <= CONSOLES; ++number) {
    // Slow answers keep every transfer running while the signal arrives.
    consoles.push_back(MakeConsole({.name = "console" + std::to_string(number),
                                    .port = "1-" + std::to_string(number),
                                    .latency = milliseconds(100)}));
    consoles.back()->Start();
  }
  // Two wake-ups, the header's report and two data reports each.
  for (const auto& console : consoles) {
    EXPECT_TRUE(test_support::WaitUntil([&] { return console->Record().outputReports.size() >= 5; }));
  }
  if (c.toTheGroup) {
    jig->SignalGroup(c.signal);
  } else {
    jig->Signal(c.signal);
  }

  ASSERT_EQ(jig->Wait(GENEROUS), 130) << Output(*jig);
  EXPECT_EQ(jig->Stderr().find("Interrupted again"), std::string::npos) << Output(*jig);
  const std::vector<std::string> lines = SplitLines(jig->Stderr());
  for (unsigned number = 1; number <= CONSOLES; ++number) {
    EXPECT_FALSE(consoles[number - 1]->Record().transferFinished);
    const std::string line = LineStartingWith(lines, "[1-" + std::to_string(number) + "] console ");
    EXPECT_NE(line.find("the transfer was cut short after "), std::string::npos) << Output(*jig);
    EXPECT_NE(line.find(" of " + std::to_string(reports) + " reports"), std::string::npos) << line;
    EXPECT_NE(line.find("needs the update again"), std::string::npos) << line;
  }
  // Each process ended its console as a single updater does: its record line says so.
  std::map<std::string, std::string> recorded;
  for (const std::string& line : SplitLines(test_support::FileText(recordFile))) {
    const json record = json::parse(line);
    recorded[record["port"].get<std::string>()] = record["outcome"].get<std::string>();
  }
  EXPECT_EQ(recorded, (std::map<std::string, std::string>{
                          {"1-1", "interrupted"}, {"1-2", "interrupted"}, {"1-3", "interrupted"}}))
      << Output(*jig);
}

INSTANTIATE_TEST_SUITE_P(Table, CliJigInterrupt,
                         ::testing::Values(InterruptCase{"CtrlCToTheProcessGroup", true, SIGINT},
                                           InterruptCase{"SigtermToTheProcessGroup", true, SIGTERM},
                                           InterruptCase{"SigtermToTheJigAlone", false, SIGTERM}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A console another updater has: said at once, and its summary says so.
TEST_F(CliJig, AConsoleInUseByAnotherUpdaterIsNamedAtOnce) {
  const int lock = open((m_bus / "a.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  const auto file = WriteDataFile("fw.dat", 20);
  auto jig = StartUpdate(file, {"--all", "--wait-timeout", "2"});
  ASSERT_TRUE(jig->WaitForLine(JIG_WAITING, GENEROUS)) << Output(*jig);
  auto console = MakeConsole({.name = "a", .port = "1-1"});
  console->Start();

  const std::string notice = "[1-1] " + std::string(NOTICE_IN_USE);
  EXPECT_TRUE(jig->WaitForErrorLine(notice, GENEROUS)) << Output(*jig);
  ASSERT_EQ(jig->Wait(GENEROUS), 3) << Output(*jig);
  close(lock);
  const std::string summary = LineStartingWith(SplitLines(jig->Stderr()), "[1-1] console 1");
  EXPECT_NE(summary.find("in use by another updater"), std::string::npos) << Output(*jig);
  EXPECT_TRUE(console->Record().outputReports.empty());
}

// A console this user may not open is named at once with the fix, and at the end as not updated:
// the jig does not end as if it had seen none.
TEST_F(CliJig, AConsoleThisUserMayNotOpenIsNamedAndNotUpdated) {
  const auto file = WriteDataFile("fw.dat", 20);
  auto jig = StartUpdate(file, {"--all", "--wait-timeout", "1.5"});
  ASSERT_TRUE(jig->WaitForLine(JIG_WAITING, GENEROUS)) << Output(*jig);
  // Its socket is made with no permission at all: it is never there for this user to open.
  auto console = MakeConsole({.name = "a", .port = "1-1"});
  const mode_t previous = umask(0777);
  console->Start();
  const bool appeared = console->WaitForConsole(1, GENEROUS);
  umask(previous);
  ASSERT_TRUE(appeared);

  ASSERT_EQ(jig->Wait(GENEROUS), 3) << Output(*jig);
  const std::vector<std::string> lines = SplitLines(jig->Stderr());
  EXPECT_NE(LineStartingWith(lines, "[1-1] No permission to open " + console->SocketPath().string()), "")
      << Output(*jig);
  EXPECT_NE(LineStartingWith(lines, "[1-1] not updated: this user may not open it"), "") << Output(*jig);
  EXPECT_TRUE(console->Record().outputReports.empty());
}

// A bus folder this user may not read is named once with the fix, not waited on as an empty bus.
// GCC 12 sees the bracket put before the folder overlap it (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
TEST_F(CliJig, ABusFolderThisUserMayNotReadIsNamedOnce) {
  const auto file = WriteDataFile("fw.dat", 20);
  std::filesystem::permissions(m_bus, std::filesystem::perms::none);
  auto jig = StartUpdate(file, {"--all", "--wait-timeout", "1"});
  const std::optional<ProcessEnd> code = jig->Wait(GENEROUS);
  std::filesystem::permissions(m_bus, std::filesystem::perms::owner_all);
  ASSERT_EQ(code, 3) << Output(*jig);
  const std::string told = "[" + m_bus.string() + "] Cannot read " + m_bus.string() + " (Permission denied)";
  const std::vector<std::string> lines = SplitLines(jig->Stderr());
  EXPECT_EQ(std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(told); }), 1)
      << Output(*jig);
  EXPECT_NE(jig->Stderr().find("chmod u+rx"), std::string::npos) << Output(*jig);
}
TESSAVO_GCC_FALSE_POSITIVE_END

// Each console the jig sees is its own: told to its process so that no other is taken for it,
// failing on its own, and named in what the jig prints.
struct JigCase {
  const char* name;
  std::string fileName;  // as the jig is told it, in the folder it runs in
  std::vector<std::string> extra;
  std::vector<sim::SimOptions> consoles;
  std::vector<bool> completes;  // for each console
  int exitCode;
  std::vector<std::string> says;  // parts of what the jig printed
  bool badChecksum = false;       // the file is refused for every console
};

// The generator's file of 60 records, with a checksum that does not add up when asked.
std::string DataFileText(bool badChecksum) {
  std::string text = test_support::SRecordFileText({.dataRecords = 60});
  if (badChecksum) {
    const std::size_t lineEnd = text.find("\r\n", text.find("S3"));
    text[lineEnd - 1] = text[lineEnd - 1] == '0' ? '1' : '0';
  }
  return text;
}

void PrintTo(const JigCase& c, std::ostream* out) {
  *out << c.name;
}

class CliJigTable : public CliJig, public ::testing::WithParamInterface<JigCase> {};

TEST_P(CliJigTable, EveryConsoleItSawIsUpdatedOrNamed) {
  const JigCase& c = GetParam();
  const auto file = WriteDataFile(c.fileName, DataFileText(c.badChecksum));
  std::vector<std::string> arguments = {"update", "--bus", m_bus.string(), "--all"};
  arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
  arguments.insert(arguments.end(), {"--", c.fileName});
  auto jig = StartCli(arguments, m_folder.string());
  ASSERT_TRUE(jig->WaitForLine(JIG_WAITING, GENEROUS)) << Output(*jig);
  std::vector<std::unique_ptr<sim::BusDevice>> consoles;
  for (const sim::SimOptions& options : c.consoles) {
    consoles.push_back(MakeConsole(options));
  }
  for (const auto& console : consoles) {
    console->Start();
  }

  ASSERT_EQ(jig->Wait(GENEROUS), c.exitCode) << Output(*jig);
  const std::vector<std::string> lines = RecordLines(test_support::FileText(file));
  for (std::size_t index = 0; index < consoles.size(); ++index) {
    const sim::SimRecord received = consoles[index]->Record();
    EXPECT_EQ(received.transferFinished, c.completes[index]) << "console " << index + 1 << "\n"
                                                             << Output(*jig);
    if (c.completes[index]) {
      EXPECT_EQ(received.acceptedLines, lines) << "console " << index + 1;
    }
  }
  for (const std::string& part : c.says) {
    EXPECT_NE(Output(*jig).find(part), std::string::npos) << part << "\n" << Output(*jig);
  }
}

sim::SimOptions Console(std::string name, std::string port, std::string serial = {}) {
  return {.name = std::move(name), .serialNumber = std::move(serial), .port = std::move(port)};
}

sim::SimOptions TooShort(sim::SimOptions options) {
  options.outputReportByteLength = 64;
  return options;
}

sim::SimOptions Slow(sim::SimOptions options) {
  options.latency = milliseconds(600);  // some 3 s in all
  return options;
}

sim::SimOptions Late(sim::SimOptions options) {
  options.appearDelay = milliseconds(1500);
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliJigTable,
    ::testing::Values(
        JigCase{
            "AFileNamedLikeAnOption", "-fw.dat", {}, {Console("a", "1-1")}, {true}, 0, {"[1-1] console 1"}},
        JigCase{"AFileNamedHelp", "--help", {}, {Console("a", "1-1")}, {true}, 0, {"[1-1] console 1"}},
        JigCase{"TwoConsolesWithOneSerialAndNoPort",
                "fw.dat",
                {},
                {Console("a", "", "S1"), Console("b", "", "S1")},
                {true, true},
                0,
                {}},
        JigCase{"ASerialWithATab", "fw.dat", {}, {Console("a", "", "S\t1")}, {true}, 0, {"completed"}},
        // The short one fails at once; the slow one is still under way when the late one comes.
        JigCase{"AConsoleWithTooShortReportsFailsOnItsOwn",
                "fw.dat",
                {},
                {TooShort(Console("a", "1-1")), Slow(Console("b", "1-2")), Late(Console("c", "1-3"))},
                {false, true, true},
                1,
                {"[1-1] console 1 (Marvek TESSAVO A4): failed", "output report is too short",
                 "[1-3] console 3 (Marvek TESSAVO A4): completed"}},
        JigCase{"AFileRefusedForEveryConsoleEndsTheServing",
                "fw.dat",
                {},
                {Console("a", "1-1")},
                {false},
                4,
                {"[1-1] console 1 (Marvek TESSAVO A4): failed, the data file was refused (line 3: checksum "
                 "mismatch",
                 "[1-1] the data file is refused for every console"},
                true},
        JigCase{"VerboseShowsEachConsolesDiagnosticLog",
                "fw.dat",
                {"--verbose"},
                {Console("a", "1-1")},
                {true},
                0,
                {"[1-1] diagnostic: "}}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tessavo::cli::testing
