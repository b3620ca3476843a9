// SPDX-License-Identifier: MIT
// One updater per console: two tessavo-cli processes on one simulated console never both send to it,
// and a holder that is killed leaves the console free for the next.

#include <signal.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "cli/exit_codes.h"
#include "device/device_access.h"
#include "device/interface_list.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/wait_until.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

const std::string SWITCH_ON(TEXT_SWITCH_ON);
const std::string SWITCH_OFF(TEXT_SWITCH_OFF);
const std::string CONNECTED(TEXT_CONNECTED);
const std::string IN_PROGRESS(TEXT_IN_PROGRESS);
const std::string IN_USE(NOTICE_IN_USE);

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

class OneUpdaterPerConsole : public CliFixture {
 protected:
  std::unique_ptr<ChildProcess> StartWaiting(const std::filesystem::path& file,
                                             std::vector<std::string> extra) {
    std::unique_ptr<ChildProcess> cli = StartUpdate(file, std::move(extra));
    EXPECT_TRUE(cli->WaitForLine(SWITCH_ON, GENEROUS)) << Output(*cli);
    return cli;
  }
};

TEST_F(OneUpdaterPerConsole, OfTwoUpdatersOneSendsAndTheOtherWritesNothing) {
  const auto file = WriteDataFile("fw.dat", 2000);
  // Long enough for the sender to identify the console also on a loaded machine; the other one
  // waits it out.
  auto first = StartWaiting(file, {"--wait-timeout", "10"});
  auto second = StartWaiting(file, {"--wait-timeout", "10"});
  // The transfer lasts many of the other updater's searches (some 60 reports, 10 ms each).
  auto console = MakeConsole({.latency = std::chrono::milliseconds(10)});
  console->Start();

  const std::optional<ProcessEnd> firstCode = first->Wait(GENEROUS);
  const std::optional<ProcessEnd> secondCode = second->Wait(GENEROUS);
  ASSERT_TRUE(firstCode && secondCode) << Output(*first) << Output(*second);
  ASSERT_TRUE((*firstCode == 0 && *secondCode == 3) || (*firstCode == 3 && *secondCode == 0))
      << Output(*first) << Output(*second);
  const ChildProcess& sender = *firstCode == 0 ? *first : *second;
  const ChildProcess& other = *firstCode == 0 ? *second : *first;

  // The other one said once why it waits, and never took the console (nor asked to switch it off).
  EXPECT_EQ(Count(other.Stderr(), IN_USE), 1U) << Output(other);
  const std::vector<std::string> otherLines = other.StdoutLines();
  EXPECT_EQ(std::count(otherLines.begin(), otherLines.end(), CONNECTED), 0) << Output(other);
  EXPECT_EQ(std::count(otherLines.begin(), otherLines.end(), SWITCH_OFF), 0) << Output(other);
  // Its connection line said so, with what to do, rather than asking for a lit console to be switched on.
  EXPECT_TRUE(InOrder(otherLines, {SWITCH_ON, std::string(TEXT_IN_USE_ELSEWHERE)})) << Output(other);
  EXPECT_EQ(Count(sender.Stderr(), IN_USE), 0U) << Output(sender);

  // The console received two wake-ups and each of the batcher's reports once: nothing twice.
  ASSERT_TRUE(console->WaitUntilDone(GENEROUS));
  const sim::SimRecord record = console->Record();
  const std::vector<std::string> expected = BatcherPayloads(file);
  const std::vector<std::string> received = ReceivedPayloads(record);
  ASSERT_EQ(received.size(), expected.size() + 2);
  EXPECT_TRUE(IsWakeUp(record.outputReports[0]));
  EXPECT_TRUE(IsWakeUp(record.outputReports[1]));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin() + 2));
  EXPECT_EQ(record.acceptedLines, RecordLines(test_support::SRecordFileText({.dataRecords = 2000})));
}

TEST_F(OneUpdaterPerConsole, AKilledHolderLeavesTheConsoleFree) {
  const auto file = WriteDataFile("fw.dat", 100);
  // The console takes the first data report and never answers it: the holder waits, holding it.
  sim::SimOptions silent;
  silent.silentAt = 1;
  auto console = MakeConsole(silent);
  auto holder = StartWaiting(file, {"--answer-timeout", "100000"});
  console->Start();
  ASSERT_TRUE(holder->WaitForLine(IN_PROGRESS, GENEROUS)) << Output(*holder);

  auto next = StartUpdate(file, {"--wait-timeout", "60"});
  ASSERT_TRUE(next->WaitForErrorLine(IN_USE, GENEROUS)) << Output(*next);
  holder->Signal(SIGKILL);
  ASSERT_EQ(holder->Wait(GENEROUS), ProcessEnd::KilledBy(SIGKILL));

  // No stale claim: the next updater takes the console.
  ASSERT_TRUE(next->WaitForLine(CONNECTED, GENEROUS)) << Output(*next);
  const std::vector<std::string> lines = next->StdoutLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), SWITCH_OFF), 0) << Output(*next);
}

// `list --identify` claims a console before it wakes it: one that another updater is sending to is
// listed as in use, and not one report more reaches it (a wake-up would be taken for a data line).
TEST_F(OneUpdaterPerConsole, ListIdentifyWritesNothingToAConsoleInUse) {
  const auto file = WriteDataFile("fw.dat", 100);
  sim::SimOptions silent;
  silent.silentAt = 1;  // the holder waits for the answer to its first data report, holding it
  auto console = MakeConsole(silent);
  auto holder = StartWaiting(file, {"--answer-timeout", "100000"});
  console->Start();
  ASSERT_TRUE(holder->WaitForLine(IN_PROGRESS, GENEROUS)) << Output(*holder);
  // Two wake-ups and the data report the console never answers: all the holder will send.
  EXPECT_TRUE(test_support::WaitUntil([&] { return console->Record().outputReports.size() >= 3; }));
  const std::size_t before = console->Record().outputReports.size();
  ASSERT_EQ(before, 3U);

  auto json = StartCli({"list", "--bus", m_bus.string(), "--identify", "--json"});
  ASSERT_EQ(json->Wait(GENEROUS), 0) << Output(*json);
  const std::vector<std::string> lines = json->StdoutLines();
  ASSERT_EQ(lines.size(), 1U) << Output(*json);
  const nlohmann::json listed = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(listed["in_use"], true);
  EXPECT_TRUE(listed["model"].is_null());
  auto text = StartCli({"list", "--bus", m_bus.string(), "--identify"});
  ASSERT_EQ(text->Wait(GENEROUS), 0) << Output(*text);
  EXPECT_NE(text->Stdout().find("console in update mode  in use by another updater\n"), std::string::npos)
      << Output(*text);
  EXPECT_EQ(console->Record().outputReports.size(), before);
}

// A console this user may not open (a socket without read and write permission models the node) is
// named on stderr once with the fix, without --verbose, and nothing is written to it; the run ends
// saying it was the permission, not the console.
TEST_F(OneUpdaterPerConsole, AConsoleThisUserMayNotOpenIsNamedOnce) {
  const auto file = WriteDataFile("fw.dat", 10);
  auto console = MakeConsole();
  console->Start();
  ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
  std::filesystem::permissions(console->SocketPath(), std::filesystem::perms::none);
  auto cli = StartUpdate(file, {"--wait-timeout", "3"});
  ASSERT_EQ(cli->Wait(GENEROUS), ToInt(ExitCode::NoAccess)) << Output(*cli);
  EXPECT_EQ(Count(cli->Stderr(), PermissionAdvice(console->SocketPath().string())), 1U) << Output(*cli);
  EXPECT_NE(cli->Stdout().find(PermissionLine(console->SocketPath().string())), std::string::npos)
      << Output(*cli);
  EXPECT_TRUE(console->Record().outputReports.empty());
}

}  // namespace
}  // namespace tessavo::cli::testing
