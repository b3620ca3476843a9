// SPDX-License-Identifier: MIT
// The update record's line, byte for byte, and the data file's fingerprint.

#include "transfer/update_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace tessavo {
namespace {

using namespace std::chrono;

// Builds the failed update that both record tests start from. Each field gets a value of its own,
// so a swapped or missing key in the line shows up at once, and the second test clears parts of a
// copy to see what an absent value looks like.
UpdateRecord AFailedUpdate() {
  UpdateRecord record;
  // The 9 and the 42 are short on purpose: they must come out zero-padded as 09.042.
  record.time = sys_days{year{2026} / 12 / 18} + hours(20) + minutes(5) + seconds(9) + milliseconds(42);
  record.model = "Marvek TESSAVO B4";
  record.port = "1-2.3";
  record.serialNumber = "SN\"7\\";
  record.file = "/srv/fw/b4.dat";
  record.fingerprint = DataFileFingerprint{
      .size = 1234, .sha256 = std::string(64, 'a'), .headerLine = std::string("ZTESSAVO-FW 4.2.1 B4")};
  record.outcome = TransferOutcome::ConsoleError;
  record.reason = "ERROR";
  record.reportsSent = 3;
  record.reportsTotal = 15;
  record.payloadBytes = 1530;
  // More digits than the record keeps: 0.20349 is expected as 0.203.
  record.seconds = 0.20349;
  record.updaterVersion = "1.1.0";
  return record;
}

// Compares the whole line rather than parsing it, so key order, spacing, number format and the
// closing newline are all fixed. Adding or moving a field means changing this text too.
TEST(UpdateRecord, IsOneLineOfJsonWithEveryFieldInOrder) {
  EXPECT_EQ(
      UpdateRecordLine(AFailedUpdate()),
      R"({"time":"2026-12-18T20:05:09.042Z","model":"Marvek TESSAVO B4","port":"1-2.3","serial":"SN\"7\\",)"
      R"("file":"/srv/fw/b4.dat","file_size":1234,"file_sha256":")" +
          std::string(64, 'a') +
          R"(","header_line":"ZTESSAVO-FW 4.2.1 B4","outcome":"console_error","reason":"ERROR",)"
          R"("reports_sent":3,"reports_total":15,"bytes":1530,"seconds":0.203,"updater_version":"1.1.0"})"
          "\n");
}

TEST(UpdateRecord, WhatIsNotKnownIsNullAndTextsFromOutsideStayOneAsciiLine) {
  UpdateRecord record = AFailedUpdate();
  record.model =
      "\x1B[2J\r\nB4\xFF";  // a console that names itself with controls and a byte that is not UTF-8
  // An empty text stands for "not known" and must give null, not "".
  record.port.clear();
  record.serialNumber.clear();
  // One missing fingerprint turns three keys into null: size, hash and header line. The keys
  // themselves stay in the line.
  record.fingerprint.reset();
  record.outcome = TransferOutcome::Completed;
  record.reason.clear();
  const std::string line = UpdateRecordLine(record);
  EXPECT_NE(line.find(R"("model":"\u001b[2J\r\nB4\ufffd","port":null,"serial":null,)"), std::string::npos)
      << line;
  EXPECT_NE(
      line.find(
          R"("file_size":null,"file_sha256":null,"header_line":null,"outcome":"completed","reason":null)"),
      std::string::npos)
      << line;
  // The first newline is also the last character, so no raw line break from the model text got
  // through to split the record.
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

// An empty headerLine means that no header may be found, which differs from a header with empty
// text.
struct FingerprintCase {
  const char* name;
  std::string content;
  std::optional<std::string> headerLine;
  const char* sha256 = nullptr;  // checked where given
};

class Fingerprint : public ::testing::TestWithParam<FingerprintCase> {
 protected:
  void SetUp() override {
    // A folder of its own (Windows has no mkdtemp): a random name that did not exist before.
    std::random_device random;
    // create_directory returns false for a folder that already exists, so a name is kept only if
    // this very call made it. The bound keeps a persistent clash from looping forever.
    for (int attempt = 0; attempt < 100 && m_folder.empty(); ++attempt) {
      const auto folder = std::filesystem::temp_directory_path() /
                          ("tessavo-fingerprint-" + std::to_string(random()) + std::to_string(random()));
      if (std::filesystem::create_directory(folder)) {
        m_folder = folder;
      }
    }
    // Without a folder of its own the test would write fw.dat relative to the working directory,
    // so it stops here.
    ASSERT_FALSE(m_folder.empty());
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  std::filesystem::path m_folder;
};

TEST_P(Fingerprint, GivesSizeHashAndTheFirstHeaderLine) {
  const auto path = m_folder / "fw.dat";
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before it is read. Binary mode keeps Windows from turning LF into CR LF, which would change
  // size and hash.
  std::ofstream(path, std::ios::binary) << GetParam().content;
  const auto fingerprint = FingerprintFile(path.string());
  ASSERT_TRUE(fingerprint);
  EXPECT_EQ(fingerprint->size, GetParam().content.size());
  EXPECT_EQ(fingerprint->headerLine, GetParam().headerLine);
  EXPECT_EQ(fingerprint->sha256.size(), 64U);
  // Other cases check only that the hash has 64 characters; the null test also keeps a null
  // pointer out of the string comparison.
  if (GetParam().sha256 != nullptr) {
    EXPECT_EQ(fingerprint->sha256, GetParam().sha256);
  }
}

// A header is a line that begins with Z, wherever it stands in the file, and the first one wins.
// CR LF, LF, a lone CR or the end of the file can end it, and the line end is not part of the
// text. In "S0Z" the Z is not at the start, so there is none.
INSTANTIATE_TEST_SUITE_P(
    Files, Fingerprint,
    ::testing::Values(FingerprintCase{"CrLf", "ZTESSAVO 1\r\nS0030000FC\r\n", std::string("ZTESSAVO 1")},
                      FingerprintCase{"LfAfterARecord", "S0030000FC\nZHEAD\nZSECOND\n", std::string("ZHEAD")},
                      FingerprintCase{"CrAlone", "ZA\rS0030000FC\r", std::string("ZA")},
                      FingerprintCase{"NoLineEnd", "ZONLY", std::string("ZONLY")},
                      FingerprintCase{"ZInsideALine", "S0Z\n", std::nullopt},
                      FingerprintCase{"Empty", "", std::nullopt,
                                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                      FingerprintCase{"Abc", "abc", std::nullopt,
                                      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}),
    [](const auto& test) { return std::string(test.param.name); });

// A missing file gives an empty result, not an exception or a fingerprint of zero bytes.
TEST(Fingerprint, OfAFileThatIsNotThereIsNothing) {
  EXPECT_FALSE(FingerprintFile("/nonexistent/tessavo/fw.dat"));
}

}  // namespace
}  // namespace tessavo
