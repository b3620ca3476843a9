// SPDX-License-Identifier: MIT
// The check names the bytes it read: their size, SHA-256 and header line come out of its own reads,
// whether the file is in memory or read a few bytes at a time.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/doubles/fake_data_file.h"
#include "tests/support/srecord_generator.h"
#include "transfer/data_file.h"
#include "transfer/data_file_check.h"
#include "transfer/wire_format.h"

namespace tessavo {
namespace {

// Puts each sample content through the check twice, once from a memory buffer and once from a fake
// file that hands out one byte a read, and expects the same size, hash and header line both ways.
// A test's parameter pairs a content with a way of reading, and the fixture turns that pair into a
// check result. Two separate tests cover a header line too long to keep whole and a check that is
// cancelled or fails part way.
struct FingerprintCase {
  const char* name;
  std::string content;
  std::optional<std::string> headerLine;
  const char* sha256 = nullptr;  // checked where given
};

enum class Reading : std::uint8_t { InMemory, ByteByByte };

class CheckFingerprint : public ::testing::TestWithParam<std::tuple<FingerprintCase, Reading>> {
 protected:
  CheckResult Check(const std::string& content, Reading reading) {
    if (reading == Reading::InMemory) {
      m_file.OpenMemory({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
      return CheckData(m_file, OUTPUT_REPORT_RESERVED);
    }
    // One byte a read: the header line and the hash are carried across every read.
    m_files.readSize = 1;
    m_files.Add("/data/fw.dat", content);
    std::string error;
    m_file.Attach(m_files.Opener()("/data/fw.dat", error));
    return CheckData(m_file, OUTPUT_REPORT_RESERVED);
  }

  // Declared before m_file and so destroyed after it: a file attached from this file system is
  // gone before the system is.
  testing::FakeFileSystem m_files;
  DataFile m_file;
};

TEST_P(CheckFingerprint, GivesSizeHashAndTheFirstHeaderLine) {
  const auto& [file, reading] = GetParam();
  const CheckResult result = Check(file.content, reading);
  ASSERT_TRUE(result.fingerprint);
  EXPECT_EQ(result.fingerprint->size, file.content.size());
  // Both sides are optionals, so a case with nullopt demands that no header line was found, not an
  // empty one.
  EXPECT_EQ(result.fingerprint->headerLine, file.headerLine);
  // SHA-256 gives 32 bytes, written as two hex digits each: 64 characters, also for the cases that
  // name no hash.
  EXPECT_EQ(result.fingerprint->sha256.size(), 64U);
  if (file.sha256 != nullptr) {
    EXPECT_EQ(result.fingerprint->sha256, file.sha256);
  }
}

// Expected header lines hold no line end. In LfAfterARecord the header is the second line, and
// ZSECOND behind it does not replace ZHEAD.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckFingerprint,
    ::testing::Combine(
        ::testing::Values(
            FingerprintCase{"CrLf", "ZTESSAVO 1\r\nS0030000FC\r\n", std::string("ZTESSAVO 1")},
            FingerprintCase{"LfAfterARecord", "S0030000FC\nZHEAD\nZSECOND\n", std::string("ZHEAD")},
            FingerprintCase{"CrAlone", "ZA\rS0030000FC\r", std::string("ZA")},
            FingerprintCase{"BlankLinesFirst", "\r\n\r\nZB\r\n", std::string("ZB")},
            FingerprintCase{"NoLineEnd", "ZONLY", std::string("ZONLY")},
            FingerprintCase{"ZInsideALine", "S0Z\n", std::nullopt},
            FingerprintCase{"Empty", "", std::nullopt,
                            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
            FingerprintCase{"Abc", "abc", std::nullopt,
                            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}),
        ::testing::Values(Reading::InMemory, Reading::ByteByByte)),
    [](const auto& test) {
      // GoogleTest needs unique names without spaces or punctuation, so both parts are simply
      // joined, as in CrLfByteByByte.
      return std::string(std::get<0>(test.param).name) +
             (std::get<1>(test.param) == Reading::InMemory ? "InMemory" : "ByteByByte");
    });

TEST(CheckFingerprintOfAHeader, KeepsAtMostFourKilobytesOfAnEndlessLine) {
  // The content is 100001 bytes: the kept header is the Z and 4095 of the x, while the size still
  // counts them all.
  const std::string content = "Z" + std::string(100000, 'x');
  DataFile file;
  file.OpenMemory({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
  const CheckResult result = CheckData(file, OUTPUT_REPORT_RESERVED);
  ASSERT_TRUE(result.fingerprint);
  ASSERT_TRUE(result.fingerprint->headerLine);
  EXPECT_EQ(*result.fingerprint->headerLine, content.substr(0, 4096));
  EXPECT_EQ(result.fingerprint->size, content.size());
}

// A check that did not read the file to its end names no bytes: what it would name is unknown.
TEST(CheckFingerprintCut, IsNothingWhenTheCheckWasInterruptedOrAReadFailed) {
  const std::string content = test_support::SRecordFileText({.dataRecords = 2000});
  for (const bool interrupt : {true, false}) {
    testing::FakeFileSystem files;
    const auto fake = files.Add("/data/large.dat", content);
    std::atomic<bool> cancel{false};
    if (interrupt) {
      files.beforeRead = [&](int count) { cancel = count == 3; };
    } else {
      // The cancel flag stays false in this pass, so the failing read alone must withhold the
      // fingerprint.
      fake->failsFrom = 1000;
    }
    std::string error;
    DataFile file;
    file.SetCancel(&cancel);
    file.Attach(files.Opener()("/data/large.dat", error));
    EXPECT_FALSE(CheckData(file, OUTPUT_REPORT_RESERVED).fingerprint)
        << (interrupt ? "interrupted" : "failed");
  }
}

}  // namespace
}  // namespace tessavo
