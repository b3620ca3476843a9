// SPDX-License-Identifier: MIT
// The record builder of every front end starts afresh for each console: a console after one that
// completed is recorded with its own port, serial number and reports, never with those before it.

#include "transfer/update_record_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "transfer/data_file_check.h"

namespace tessavo {
namespace {

using namespace std::chrono;

const ConsoleIdentity CONSOLE_1{"Marvek TESSAVO B4", "1-2.3", "SN1", "/dev/hidraw3"};
const ConsoleIdentity CONSOLE_2_PRESENT{"", "1-4", "SN2",
                                        "/dev/hidraw5"};  // as the system names it: no model text

RecordClock At(int second) {
  return {system_clock::time_point{} + seconds(second), steady_clock::time_point{} + seconds(second)};
}

CheckResult Checked(std::uint64_t reports, std::uint64_t size) {
  CheckResult result;
  result.opened = true;
  result.reports = reports;
  result.fingerprint =
      DataFileFingerprint{.size = size, .sha256 = std::string(64, 'c'), .headerLine = "ZFW 1"};
  return result;
}

// Console 1 is updated to its end: 15 of 15 reports.
void CompleteConsole1(UpdateRecordBuilder& builder) {
  builder.Identified(CONSOLE_1);
  builder.FileChosen("/srv/fw/b4.dat");
  builder.FileChecked(Checked(15, 20000), At(10).steady);
  for (std::uint32_t report = 1; report <= 15; ++report) {
    builder.ReportSent(report, report * 100ULL);
  }
  const UpdateRecord first = builder.Ended(TransferOutcome::Completed, {}, At(12), {});
  EXPECT_EQ(first.port, "1-2.3");
  EXPECT_EQ(first.node, "/dev/hidraw3");
  EXPECT_EQ(first.reportsSent, 15U);
  EXPECT_FALSE(builder.TransferBegun());
}

struct Expected {
  std::string model;
  std::string port;
  std::string serialNumber;
  std::string node;
  std::string file;
  bool fingerprint = false;
  TransferOutcome outcome = TransferOutcome::ConsoleError;
  std::uint64_t reportsSent = 0;
  std::uint64_t reportsTotal = 0;
  std::uint64_t payloadBytes = 0;
  double seconds = 0;
};

struct SecondConsoleCase {
  const char* name;
  std::optional<std::string> fileForEveryConsole;
  // What happens after console 1 completed; returns the record of the console that ended last.
  std::function<UpdateRecord(UpdateRecordBuilder&)> next;
  Expected expected;
};

class RecordOfTheNextConsole : public ::testing::TestWithParam<SecondConsoleCase> {};

TEST_P(RecordOfTheNextConsole, HoldsNothingOfTheConsoleBefore) {
  UpdateRecordBuilder builder({"bench-3", "tessavo-cli", "1.1.0"}, GetParam().fileForEveryConsole);
  CompleteConsole1(builder);
  const UpdateRecord record = GetParam().next(builder);
  const Expected& expected = GetParam().expected;
  EXPECT_EQ(record.model, expected.model);
  EXPECT_EQ(record.port, expected.port);
  EXPECT_EQ(record.serialNumber, expected.serialNumber);
  EXPECT_EQ(record.node, expected.node);
  EXPECT_EQ(record.file, expected.file);
  EXPECT_EQ(record.fingerprint.has_value(), expected.fingerprint);
  EXPECT_EQ(record.outcome, expected.outcome);
  EXPECT_EQ(record.reportsSent, expected.reportsSent);
  EXPECT_EQ(record.reportsTotal, expected.reportsTotal);
  EXPECT_EQ(record.payloadBytes, expected.payloadBytes);
  EXPECT_DOUBLE_EQ(record.seconds, expected.seconds);
  // Who wrote it is the same for every console.
  EXPECT_EQ(record.machine, "bench-3");
  EXPECT_EQ(record.program, "tessavo-cli");
  EXPECT_EQ(record.updaterVersion, "1.1.0");
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, RecordOfTheNextConsole,
    ::testing::Values(
        SecondConsoleCase{"ErrorAtItsFirstWakeUp",
                          std::nullopt,
                          [](UpdateRecordBuilder& builder) {
                            return builder.Ended(TransferOutcome::ConsoleError, "ERROR", At(20),
                                                 CONSOLE_2_PRESENT);
                          },
                          {.port = "1-4", .serialNumber = "SN2", .node = "/dev/hidraw5"}},
        SecondConsoleCase{"ErrorAtItsFirstWakeUpWithTheFileOfTheCommandLine",
                          std::string("fw.dat"),
                          [](UpdateRecordBuilder& builder) {
                            return builder.Ended(TransferOutcome::ConsoleError, "ERROR", At(20),
                                                 CONSOLE_2_PRESENT);
                          },
                          {.port = "1-4", .serialNumber = "SN2", .node = "/dev/hidraw5", .file = "fw.dat"}},
        SecondConsoleCase{"AfterAConsoleWhoseFileDialogWasCancelled",
                          std::nullopt,
                          [](UpdateRecordBuilder& builder) {
                            builder.Identified({"Marvek TESSAVO B8", "1-5", "SN5"});
                            builder.FileChosen(std::nullopt);
                            EXPECT_FALSE(builder.TransferBegun());
                            return builder.Ended(TransferOutcome::ConsoleError, "ERROR", At(30),
                                                 CONSOLE_2_PRESENT);
                          },
                          {.port = "1-4", .serialNumber = "SN2", .node = "/dev/hidraw5"}},
        SecondConsoleCase{"IdentifiedAndAbortedAfterThreeReports",
                          std::nullopt,
                          [](UpdateRecordBuilder& builder) {
                            builder.Identified({"Marvek TESSAVO A4", "1-4", ""});
                            builder.FileChosen("/srv/fw/a4.dat");
                            EXPECT_TRUE(builder.TransferBegun());
                            builder.FileChecked(Checked(40, 50000), At(20).steady);
                            builder.ReportSent(3, 300);
                            return builder.Ended(TransferOutcome::ConsoleGone, "Console disconnected", At(25),
                                                 {});
                          },
                          {.model = "Marvek TESSAVO A4",
                           .port = "1-4",
                           .file = "/srv/fw/a4.dat",
                           .fingerprint = true,
                           .outcome = TransferOutcome::ConsoleGone,
                           .reportsSent = 3,
                           .reportsTotal = 40,
                           .payloadBytes = 300,
                           .seconds = 5}},
        SecondConsoleCase{"IdentifiedAndItsFileRefused",
                          std::nullopt,
                          [](UpdateRecordBuilder& builder) {
                            builder.Identified({"Marvek TESSAVO A4", "1-4", "SN2", "/dev/hidraw4"});
                            builder.FileChosen("/srv/fw/bad.dat");
                            CheckResult refused;
                            refused.opened = true;
                            builder.FileChecked(refused, At(20).steady);
                            return builder.Ended(TransferOutcome::FileRefused, "line 3: checksum mismatch",
                                                 At(20), {});
                          },
                          {.model = "Marvek TESSAVO A4",
                           .port = "1-4",
                           .serialNumber = "SN2",
                           .node = "/dev/hidraw4",
                           .file = "/srv/fw/bad.dat",
                           .outcome = TransferOutcome::FileRefused}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tessavo
