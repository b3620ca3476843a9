// SPDX-License-Identifier: MIT
// tessavo-sim as scripts use it: options, the ready file, the record file, signals.

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/sim/bus_host.h"
#include "tests/sim/reports.h"
#include "tests/support/child_process.h"
#include "tests/support/process_end.h"
#include "tests/support/wait_bound.h"
#include "tests/support/wait_until.h"

namespace tessavo::sim::test {
namespace {

using test_support::GENEROUS;
using test_support::ProcessEnd;
using ::testing::ElementsAre;

// tessavo-sim with these arguments; its output is kept for a failing check to show.
class Program : public test_support::ChildProcess {
 public:
  // WithProgram is static because it runs before the base class is constructed, when no member may
  // be used yet.
  explicit Program(std::vector<std::string> arguments) : ChildProcess(WithProgram(std::move(arguments))) {}

  // How it ended within GENEROUS; nothing when it still ran then or once `stopWhenThere` appeared (the
  // destructor kills it).
  std::optional<ProcessEnd> EndBefore(const std::filesystem::path& stopWhenThere) {
    const auto until = std::chrono::steady_clock::now() + GENEROUS;
    // The file is looked for before each wait, and the 5 ms Wait doubles as the pause between
    // looks. An exit is therefore noticed within one round, and a program that starts serving is
    // not waited for until the deadline.
    while (!Exists(stopWhenThere) && std::chrono::steady_clock::now() < until) {
      if (std::optional<ProcessEnd> end = Wait(std::chrono::milliseconds(5))) {
        return end;
      }
    }
    // An empty optional compares unequal to every exit code, so a caller expecting 2 fails here
    // without a separate check.
    return std::nullopt;
  }

 private:
  static std::vector<std::string> WithProgram(std::vector<std::string> arguments) {
    // The program's path goes in front of its arguments, so callers list options only.
    arguments.insert(arguments.begin(), TESSAVO_SIM_PROGRAM);
    return arguments;
  }
};

// The ready file is how a script knows the device listens, without guessing a delay.
bool WaitForFile(const std::filesystem::path& path) {
  return test_support::WaitUntil([&] { return Exists(path); });
}

nlohmann::json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  // With exceptions turned off, a missing or malformed file gives a discarded value, which the
  // caller can test with is_discarded().
  return nlohmann::json::parse(in, nullptr, false);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Two hex digits and the terminating null.
  char digits[3];
  for (const std::uint8_t byte : bytes) {
    // The leading zero is kept, so byte 5 becomes "05" and every byte takes two characters, as the
    // strings in the record do.
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    text += digits;
  }
  return text;
}

TEST(ProgramTest, ServesOneTransferWritesTheRecordAndExitsWhenTheHostCloses) {
  TempBus bus;
  const auto ready = bus.Path() / "ready";
  const auto recordFile = bus.Path() / "record.json";
  Program program({"--bus", bus.Path().string(), "--name", "desk", "--model", "Marvek TESSAVO C4",
                   "--fragment-size", "9", "--status-at", "2:0x42", "--ready-file", ready.string(),
                   "--record", recordFile.string()});
  ASSERT_TRUE(WaitForFile(ready));

  const auto reports = SmallFileReports(3);
  // Filled in the order of sending, because the record is compared with it element by element. The
  // two wake-ups come first: one asks for the model text, the other is acknowledged.
  std::vector<std::string> hexReports{Hex(WakeUpReport()), Hex(WakeUpReport())};
  {
    // The inner scope ends the host's connection before the wait below; the program exits only
    // after its host has closed.
    BusHost host(bus.Path() / "desk.sock");
    host.SendReport(WakeUpReport());
    // The model name has 17 characters, so at 8 per report it arrives as 8, 8 and 1: first, more,
    // end. `last` is the second of these three.
    auto first = host.ReadInput();
    auto last = host.ReadInput();
    ASSERT_TRUE(first && last);
    EXPECT_EQ((*first)[TEXT_LENGTH_OFFSET], 8);  // 9 asked for, 8 fit in an input report
    EXPECT_EQ((*last)[STATUS_OFFSET], STATUS_TEXT_MORE);
    ASSERT_EQ((*host.ReadInput())[STATUS_OFFSET], STATUS_TEXT_END);
    host.SendReport(WakeUpReport());
    ASSERT_EQ((*host.ReadInput())[STATUS_OFFSET], STATUS_ACK);
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const auto report = DataReport(reports[i]);
      hexReports.push_back(Hex(report));
      host.SendReport(report);
      // `--status-at 2:0x42` counts data reports from 1 and leaves out the wake-ups, so it falls
      // on index 1. The injected status comes before that report's acknowledgement, and both must
      // be read to stay in step.
      if (i == 1) {
        ASSERT_EQ((*host.ReadInput())[STATUS_OFFSET], 0x42);
      }
      ASSERT_EQ((*host.ReadInput())[STATUS_OFFSET], STATUS_ACK);
    }
  }
  EXPECT_EQ(program.Wait(GENEROUS), 0) << test_support::Output(program);
  // The socket is named after `--name`, here "desk"; without that option it is console.sock, as in
  // the tests below.
  EXPECT_FALSE(Exists(bus.Path() / "desk.sock"));

  const nlohmann::json record = ReadJson(recordFile);
  ASSERT_FALSE(record.is_discarded());
  EXPECT_EQ(record["consoles"], 1);
  EXPECT_EQ(record["finished"], true);
  EXPECT_EQ(record["reports"].get<std::vector<std::string>>(), hexReports);
  EXPECT_EQ(record["lines"].get<std::vector<std::string>>(), Flatten(reports));
}

// The parameter is the signal number to send.
class StopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalTest, StopsOnTheSignalAndRemovesItsSocket) {
  TempBus bus;
  const auto ready = bus.Path() / "ready";
  const auto recordFile = bus.Path() / "record.json";
  Program program(
      {"--bus", bus.Path().string(), "--ready-file", ready.string(), "--record", recordFile.string()});
  ASSERT_TRUE(WaitForFile(ready));
  BusHost host(bus.Path() / "console.sock");
  host.SendReport(WakeUpReport());
  // One answer read proves that the wake-up has been received, so it must be in the record.
  // Signalling earlier could stop the program before it had read anything.
  ASSERT_TRUE(host.ReadInput());

  program.Signal(GetParam());
  EXPECT_EQ(program.Wait(GENEROUS), 0) << test_support::Output(program);
  EXPECT_FALSE(Exists(bus.Path() / "console.sock"));
  // Parts of the model text may still be queued here; WaitClosed passes over them to reach the end
  // of the connection.
  EXPECT_TRUE(host.WaitClosed());
  const nlohmann::json record = ReadJson(recordFile);
  EXPECT_EQ(record["consoles"], 1);
  // The host was still connected when the signal came, so the console is recorded as served but
  // its transfer as unfinished.
  EXPECT_EQ(record["finished"], false);
  EXPECT_THAT(record["reports"].get<std::vector<std::string>>(), ElementsAre(Hex(WakeUpReport())));
}

// Both signals must lead to an orderly exit with code 0, not to the process being ended by the
// signal.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM));

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
};

class WrongUsageTest : public ::testing::TestWithParam<UsageCase> {};

// Wrong usage is refused with exit code 2, as the manual says: never a crash, never another code.
TEST_P(WrongUsageTest, IsRefusedWithExitCode2) {
  TempBus bus;
  std::vector<std::string> arguments = {"--bus", bus.Path().string()};
  // The case's arguments follow a valid bus folder, so they alone can be the reason for the
  // refusal.
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  Program program(arguments);
  EXPECT_EQ(program.Wait(GENEROUS), 2) << test_support::Output(program);
  // No `--name` is given, so this is the socket that would exist had the device appeared.
  EXPECT_FALSE(Exists(bus.Path() / "console.sock"));
}

// Every numeric option refuses a value that does not fit as wrong usage (exit 2), before the device
// appears: none converts it to something else and serves with that.
struct NumberCase {
  const char* name;
  std::vector<std::string> arguments;
};

// Kept apart from WrongUsageTest because its check also watches the ready file: a value wrongly
// taken shows up as a serving program, not as an exit.
class NumberThatDoesNotFitTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberThatDoesNotFitTest, IsWrongUsage) {
  TempBus bus;
  const auto ready = bus.Path() / "ready";
  std::vector<std::string> arguments{"--bus", bus.Path().string(), "--ready-file", ready.string()};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  Program program(arguments);
  // A program that took the value serves until stopped: it is stopped once it has appeared.
  EXPECT_EQ(program.EndBefore(ready), 2) << test_support::Output(program);
}

const std::string TOO_LARGE = "99999999999999999999";  // above 2^64-1

// The last two cases put the large number on one side of the colon and a valid value on the other,
// so each half of `--status-at` is checked by itself. The lambda turns `name` into the test's
// suffix, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Options, NumberThatDoesNotFitTest,
    ::testing::Values(NumberCase{"VendorId", {"--vendor-id", TOO_LARGE}},
                      NumberCase{"ProductId", {"--product-id", TOO_LARGE}},
                      NumberCase{"InputLength", {"--input-length", TOO_LARGE}},
                      NumberCase{"FragmentSize", {"--fragment-size", TOO_LARGE}},
                      NumberCase{"RepeatTimes", {"--repeat-times", TOO_LARGE}},
                      NumberCase{"FaultyEvery", {"--faulty-every", TOO_LARGE}},
                      NumberCase{"RawTextLength", {"--raw-text-length", TOO_LARGE}},
                      NumberCase{"ModelFragments", {"--model-fragments", TOO_LARGE}},
                      NumberCase{"Latency", {"--latency", TOO_LARGE}},
                      NumberCase{"StatusOfStatusAt", {"--status-at", "2:" + TOO_LARGE}},
                      NumberCase{"ReportOfStatusAt", {"--status-at", TOO_LARGE + ":0x42"}}),
    [](const ::testing::TestParamInfo<NumberCase>& tested) { return std::string(tested.param.name); });

// 0x1FF is 511, one bit too wide for a status byte, whose largest value is 0xFF; "0x42" has no
// colon and so names no report.
INSTANTIATE_TEST_SUITE_P(Options, WrongUsageTest,
                         ::testing::Values(UsageCase{"MalformedStatusInjection", {"--status-at", "2:0x1FF"}},
                                           UsageCase{"StatusInjectionWithoutReport", {"--status-at", "0x42"}},
                                           UsageCase{"UnknownOption", {"--no-such-option"}},
                                           UsageCase{"LatencyNotANumber", {"--latency", "soon"}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tessavo::sim::test
