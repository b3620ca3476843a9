// SPDX-License-Identifier: MIT
// Record lines read back: as this updater writes them, as older ones did, as newer ones will, and torn.

#include "transfer/update_record_reading.h"

#include <gtest/gtest.h>

#include "transfer/update_record.h"

namespace tessavo {
namespace {

using namespace std::chrono;

UpdateRecord AnInterruptedUpdate() {
  UpdateRecord record;
  record.time = sys_days{year{2026} / 12 / 18} + hours(20) + minutes(5) + seconds(9) + milliseconds(42);
  record.model = "Marvek TESSAVO B4\xFF";
  record.port = "1-2.3";
  record.serialNumber = "SN\"7\\";
  record.file = "/srv/fw/\xE9t\xE9.dat";
  record.fingerprint = DataFileFingerprint{
      .size = 1234, .sha256 = std::string(64, 'a'), .headerLine = std::string("ZTESSAVO-FW 4.2.1 B4")};
  record.outcome = TransferOutcome::Interrupted;
  record.reason = "interrupted by signal";
  record.reportsSent = 3;
  record.reportsTotal = 15;
  record.payloadBytes = 1530;
  record.seconds = 0.25;
  record.updaterVersion = "1.1.0";
  return record;
}

TEST(UpdateRecordReading, ReadsBackEveryFieldTheWriterPutsInItsExactBytes) {
  const std::optional<RecordedLine> read = ReadUpdateRecordLine(UpdateRecordLine(AnInterruptedUpdate()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->time, "2026-12-18T20:05:09.042Z");
  EXPECT_EQ(read->model, "Marvek TESSAVO B4\xFF");
  EXPECT_EQ(read->port, "1-2.3");
  EXPECT_EQ(read->serial, "SN\"7\\");
  EXPECT_EQ(read->file, "/srv/fw/\xE9t\xE9.dat");
  EXPECT_EQ(read->fileSize, 1234U);
  EXPECT_EQ(read->fileSha256, std::string(64, 'a'));
  EXPECT_EQ(read->headerLine, "ZTESSAVO-FW 4.2.1 B4");
  EXPECT_EQ(read->outcome, "interrupted");
  EXPECT_EQ(read->reason, "interrupted by signal");
  EXPECT_EQ(read->reportsSent, 3U);
  EXPECT_EQ(read->reportsTotal, 15U);
  EXPECT_EQ(read->bytes, 1530U);
  EXPECT_EQ(read->seconds, 0.25);
  EXPECT_EQ(read->updaterVersion, "1.1.0");
}

TEST(UpdateRecordReading, AnOldLineWithoutTheMachineProgramAndNodeHasThemEmpty) {
  const std::optional<RecordedLine> read = ReadUpdateRecordLine(
      R"({"time":"2026-12-18T20:05:09.042Z","model":"B4","port":null,"serial":null,"file":"b4.dat",)"
      R"("file_size":null,"file_sha256":null,"header_line":null,"outcome":"console_error","reason":"ERROR",)"
      R"("reports_sent":0,"reports_total":0,"bytes":0,"seconds":0.0,"updater_version":"1.0.0"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->machine, "");
  EXPECT_EQ(read->program, "");
  EXPECT_EQ(read->node, "");
  EXPECT_EQ(read->serial, "");
  EXPECT_EQ(read->port, "");
  EXPECT_EQ(read->fileSize, std::nullopt);
  EXPECT_EQ(read->fileSha256, "");
  EXPECT_EQ(read->headerLine, "");
  EXPECT_EQ(read->outcome, "console_error");
  EXPECT_EQ(read->reportsSent, 0U);
  EXPECT_EQ(read->updaterVersion, "1.0.0");
}

TEST(UpdateRecordReading, ANewerLineIsReadForTheFieldsItShares) {
  const std::optional<RecordedLine> read = ReadUpdateRecordLine(
      R"({"format":3,"time":"2027-01-02T10:00:00.000Z","machine":"jig-2","program":"tessavo-cli",)"
      R"("console":{"serial":"inner","ids":[1,2,{"x":null}]},"serial":"T-0042","node":"/dev/hidraw3",)"
      R"("outcome":"completed","reports_sent":15,"reports_total":15,"checks":[true,false],)"
      R"("temperature":-4.5e1,"updater_version":"2.0.0"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->time, "2027-01-02T10:00:00.000Z");
  EXPECT_EQ(read->machine, "jig-2");
  EXPECT_EQ(read->program, "tessavo-cli");
  EXPECT_EQ(read->serial, "T-0042");
  EXPECT_EQ(read->node, "/dev/hidraw3");
  EXPECT_EQ(read->outcome, "completed");
  EXPECT_EQ(read->reportsSent, 15U);
  EXPECT_EQ(read->updaterVersion, "2.0.0");
}

TEST(UpdateRecordReading, AFieldOfAnotherTypeIsReadAsAbsent) {
  const std::optional<RecordedLine> read = ReadUpdateRecordLine(
      R"({"time":12,"serial":{"a":1},"port":["1-2"],"file_size":-3,"reports_sent":1.5,)"
      R"("reports_total":"15","bytes":true,"seconds":"0.2","outcome":null,"model_hex":"zz","model":"B4"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->time, "");
  EXPECT_EQ(read->serial, "");
  EXPECT_EQ(read->port, "");
  EXPECT_EQ(read->fileSize, std::nullopt);
  EXPECT_EQ(read->reportsSent, std::nullopt);
  EXPECT_EQ(read->reportsTotal, std::nullopt);
  EXPECT_EQ(read->bytes, std::nullopt);
  EXPECT_EQ(read->seconds, std::nullopt);
  EXPECT_EQ(read->outcome, "");
  EXPECT_EQ(read->model, "B4");  // a twin that is not hex does not stand for the text
}

TEST(UpdateRecordReading, EveryTornPieceOfALineIsNoLine) {
  const std::string whole = UpdateRecordLine(AnInterruptedUpdate());
  const std::size_t closingBrace = whole.rfind('}');
  for (std::size_t length = 0; length < closingBrace; ++length) {
    EXPECT_FALSE(ReadUpdateRecordLine(std::string_view(whole).substr(0, length))) << length;
  }
  EXPECT_TRUE(ReadUpdateRecordLine(std::string_view(whole).substr(0, closingBrace + 1)));
}

class NotARecordLine : public ::testing::TestWithParam<std::string> {};

TEST_P(NotARecordLine, IsNothing) {
  EXPECT_FALSE(ReadUpdateRecordLine(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Lines, NotARecordLine,
                         ::testing::Values(std::string(), "   ", "[1,2]", "\"time\"", "42", "null",
                                           R"({"time":"a"} {"time":"b"})", R"({"time":"a"},)",
                                           std::string(64, '\0'),
                                           "S00F000068656C6C6F202020202000003C"));

}  // namespace
}  // namespace tessavo
