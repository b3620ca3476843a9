// SPDX-License-Identifier: MIT
// The update record's line, byte for byte.

#include "transfer/update_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace tessavo {
namespace {

using namespace std::chrono;

UpdateRecord AFailedUpdate() {
  UpdateRecord record;
  record.time = sys_days{year{2026} / 12 / 18} + hours(20) + minutes(5) + seconds(9) + milliseconds(42);
  record.model = "Marvek TESSAVO B4";
  record.port = "1-2.3";
  record.serialNumber = "SN\"7\\";
  record.node = "/dev/hidraw3";
  record.machine = "bench-3";
  record.program = "tessavo-cli";
  record.file = "/srv/fw/b4.dat";
  record.fingerprint = DataFileFingerprint{
      .size = 1234, .sha256 = std::string(64, 'a'), .headerLine = std::string("ZTESSAVO-FW 4.2.1 B4")};
  record.outcome = TransferOutcome::ConsoleError;
  record.reason = "ERROR";
  record.reportsSent = 3;
  record.reportsTotal = 15;
  record.payloadBytes = 1530;
  record.seconds = 0.20349;
  record.updaterVersion = "1.1.0";
  return record;
}

TEST(UpdateRecord, IsOneLineOfJsonWithEveryFieldInOrder) {
  EXPECT_EQ(
      UpdateRecordLine(AFailedUpdate()),
      R"({"time":"2026-12-18T20:05:09.042Z","machine":"bench-3","model":"Marvek TESSAVO B4","port":"1-2.3",)"
      R"("serial":"SN\"7\\","node":"/dev/hidraw3","file":"/srv/fw/b4.dat","file_size":1234,"file_sha256":")" +
          std::string(64, 'a') +
          R"(","header_line":"ZTESSAVO-FW 4.2.1 B4","outcome":"console_error","reason":"ERROR",)"
          R"("reports_sent":3,"reports_total":15,"bytes":1530,"seconds":0.203,"program":"tessavo-cli",)"
          R"("updater_version":"1.1.0"})"
          "\n");
}

TEST(UpdateRecord, WhatIsNotKnownIsNullAndTextsFromOutsideStayOneAsciiLine) {
  UpdateRecord record = AFailedUpdate();
  record.model =
      "\x1B[2J\r\nB4\xFF";  // a console that names itself with controls and a byte that is not UTF-8
  record.port.clear();
  record.serialNumber.clear();
  record.node.clear();
  record.machine.clear();
  record.fingerprint.reset();
  record.outcome = TransferOutcome::Completed;
  record.reason.clear();
  const std::string line = UpdateRecordLine(record);
  EXPECT_NE(
      line.find(
          R"("machine":null,"model":"\u001b[2J\r\nB4\ufffd","model_hex":"1b5b324a0d0a4234ff","port":null,)"
          R"("serial":null,"node":null,)"),
      std::string::npos)
      << line;
  EXPECT_NE(
      line.find(
          R"("file_size":null,"file_sha256":null,"header_line":null,"outcome":"completed","reason":null)"),
      std::string::npos)
      << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

struct TimeCase {
  system_clock::time_point time;
  const char* text;
};

class IsoTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IsoTime, IsUtcToTheMillisecond) {
  EXPECT_EQ(IsoUtcTime(GetParam().time), GetParam().text);
}

// The last case shows that fractions are cut, not rounded: 1500 microseconds are 1.5 ms and print
// as .001. The leap day at 23:59:59.999 would spill into March if the time were rounded up to
// seconds.
INSTANTIATE_TEST_SUITE_P(Times, IsoTime,
                         ::testing::Values(TimeCase{system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
                                           TimeCase{sys_days{year{2024} / 2 / 29} + hours(23) + minutes(59) +
                                                        seconds(59) + milliseconds(999),
                                                    "2024-02-29T23:59:59.999Z"},
                                           TimeCase{sys_days{year{2026} / 1 / 1} + microseconds(1500),
                                                    "2026-01-01T00:00:00.001Z"}));

TEST(UpdateRecord, ATextThatIsNotUtf8HasItsExactBytesBesideIt) {
  UpdateRecord record = AFailedUpdate();
  record.model = "B4\xFF";
  record.file = "/srv/fw/\xE9t\xE9.dat";  // Latin-1, as an old file system names it
  record.fingerprint->headerLine = "ZFW \xC0";
  const std::string line = UpdateRecordLine(record);
  EXPECT_NE(line.find(R"("model":"B4\ufffd","model_hex":"4234ff","port":"1-2.3","serial":"SN\"7\\","node")"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("file":"/srv/fw/\ufffdt\ufffd.dat","file_hex":"2f7372762f66772fe974e92e646174",)"
                      R"("file_size":1234,)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("header_line":"ZFW \ufffd","header_line_hex":"5a465720c0","outcome")"),
            std::string::npos)
      << line;
  // Well-formed UTF-8 outside ASCII stands for itself: no twin.
  record.file = "/srv/fw/\xC3\xA9t\xC3\xA9.dat";
  EXPECT_EQ(UpdateRecordLine(record).find("file_hex"), std::string::npos);
}

}  // namespace
}  // namespace tessavo
